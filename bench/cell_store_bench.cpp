// The cell store of a text table filled with a pasted system of short numbers: its heap cost per
// cell against the 16 bytes per entry of the solve command's extended arrays, measured in the
// same run, for the cells written in a paste's order and in random order; the time to read N^2
// cell texts in row order, through forEachInRow and through cell(), as the solve command would;
// and the time to write and clear a block in other orders against writing it in a paste's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "solving/arithmetic/number_text.h"
#include "solving/document/tables.h"

namespace {

using gauss::decimalText;

// Bytes the allocator has handed out and not yet taken back, mapped blocks included.
std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Numbers as a user types them: "-0,35", "12,5", "7" and the like, all short.
std::string shortNumber(std::int32_t col, std::int32_t row) {
  const std::int32_t v = (col * 7919 + row * 104729) % 2000 - 1000;
  switch ((col + row) % 3) {
    case 0:
      return (v < 0 ? "-0," : "0,") + decimalText(v < 0 ? -v : v);
    case 1:
      return decimalText(v / 10) + "," + decimalText((v < 0 ? -v : v) % 10);
    default:
      return decimalText(v);
  }
}

// The body cells [1..n] x [1..n] as a paste writes them (rows top to bottom, each left to right)
// or shuffled, as indices row * n + col.
std::vector<std::int64_t> cellOrder(std::int32_t n, bool shuffled) {
  std::vector<std::int64_t> order(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), std::int64_t{0});
  if (shuffled) {
    std::shuffle(order.begin(), order.end(), std::mt19937_64(20261230));
  }
  return order;
}

void writeCells(gauss::TextTable& table, std::int32_t n, const std::vector<std::int64_t>& order) {
  for (const std::int64_t i : order) {
    const auto r = static_cast<std::int32_t>(i / n) + 1;
    const auto c = static_cast<std::int32_t>(i % n) + 1;
    table.setCell(c, r, shortNumber(c, r));
  }
}

std::unique_ptr<gauss::TextTable> labelledTable(std::int32_t n) {
  auto table = std::make_unique<gauss::TextTable>(n + 1, n + 1);
  table->writeColumnLabels(n);
  table->writeRowLabels(n);
  return table;
}

std::unique_ptr<gauss::TextTable> filledTable(std::int32_t n) {
  auto table = labelledTable(n);
  writeCells(*table, n, cellOrder(n, false));
  return table;
}

void BM_CellStoreBytesPerCell(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::int64_t> order = cellOrder(n, state.range(1) != 0);
  const double cells = static_cast<double>(n) * n;
  double storeBytes = 0;
  double arrayBytes = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    std::unique_ptr<gauss::TextTable> table = labelledTable(n);
    writeCells(*table, n, order);
    const std::size_t filled = heapInUse();
    benchmark::DoNotOptimize(table->cell(n, n));
    state.PauseTiming();
    table.reset();
    // The anchor: the coefficient array the solve command converts the same cells into.
    const std::size_t beforeArray = heapInUse();
    std::vector<long double> entries(static_cast<std::size_t>(cells));
    benchmark::DoNotOptimize(entries.data());
    const std::size_t afterArray = heapInUse();
    state.ResumeTiming();
    storeBytes = static_cast<double>(filled - before);
    arrayBytes = static_cast<double>(afterArray - beforeArray);
  }
  state.counters["bytes_per_cell"] = storeBytes / cells;
  state.counters["array_bytes_per_entry"] = arrayBytes / cells;
  state.counters["ratio_to_array"] = storeBytes / arrayBytes;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells));
}
BENCHMARK(BM_CellStoreBytesPerCell)
    ->ArgNames({"n", "random"})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

// Writing a 1000 x 1000 block, then clearing it, cell by cell; the anchor is the first case, a
// paste's order both times, and each case's time per cell is the figure against it. Clearing
// left to right is what a cut does.
enum class Order { Paste, Shuffled, RightToLeft };

void BM_CellStoreWriteAndClear(benchmark::State& state) {
  constexpr std::int32_t n = 1000;
  const auto order = static_cast<Order>(state.range(0));
  std::vector<std::int64_t> cells = cellOrder(n, order == Order::Shuffled);
  if (order == Order::RightToLeft) {
    for (std::int64_t& i : cells) {
      i = i / n * n + (n - 1 - i % n);
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<gauss::TextTable> table = labelledTable(n);
    state.ResumeTiming();
    writeCells(*table, n, cells);
    for (const std::int64_t i : cells) {
      table->setCell(static_cast<std::int32_t>(i % n) + 1, static_cast<std::int32_t>(i / n) + 1,
                     std::string());
    }
    benchmark::DoNotOptimize(table->cell(n, n));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{n} * n * 2);
}
BENCHMARK(BM_CellStoreWriteAndClear)
    ->ArgName("order")
    ->Arg(static_cast<int>(Order::Paste))
    ->Arg(static_cast<int>(Order::Shuffled))
    ->Arg(static_cast<int>(Order::RightToLeft))
    ->Unit(benchmark::kMillisecond);

constexpr std::int32_t ReadSide = 1000;

const gauss::TextTable& readTable() {
  static const std::unique_ptr<gauss::TextTable> table = filledTable(ReadSide);
  return *table;
}

void BM_ReadRowsForEachInRow(benchmark::State& state) {
  const gauss::TextTable& table = readTable();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (std::int32_t r = 1; r <= ReadSide; ++r) {
      table.forEachInRow(r, 1, ReadSide,
                         [&bytes](std::int32_t, std::string_view text) { bytes += text.size(); });
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{ReadSide} * ReadSide);
}
BENCHMARK(BM_ReadRowsForEachInRow)->Unit(benchmark::kMillisecond);

void BM_ReadRowsCell(benchmark::State& state) {
  const gauss::TextTable& table = readTable();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (std::int32_t r = 1; r <= ReadSide; ++r) {
      for (std::int32_t c = 1; c <= ReadSide; ++c) {
        bytes += table.cell(c, r).size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{ReadSide} * ReadSide);
}
BENCHMARK(BM_ReadRowsCell)->Unit(benchmark::kMillisecond);

}  // namespace
