// The cell store of a text table filled with a pasted system of short numbers: its heap cost per
// cell against the 16 bytes per entry of the solve command's extended arrays, measured in the
// same run, and the time to read N^2 cell texts in row order, through forEachInRow and through
// cell(), as the solve command would.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "solving/number_text.h"
#include "solving/tables.h"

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

std::unique_ptr<gauss::TextTable> filledTable(std::int32_t n) {
  auto table = std::make_unique<gauss::TextTable>(n + 1, n + 1);
  table->writeColumnLabels(n);
  table->writeRowLabels(n);
  // As a paste writes: rows top to bottom, each left to right.
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      table->setCell(c, r, shortNumber(c, r));
    }
  }
  return table;
}

void BM_CellStoreBytesPerCell(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const double cells = static_cast<double>(n) * n;
  double storeBytes = 0;
  double arrayBytes = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    std::unique_ptr<gauss::TextTable> table = filledTable(n);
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
BENCHMARK(BM_CellStoreBytesPerCell)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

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
