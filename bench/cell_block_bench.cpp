// A spreadsheet block of 1000 x 1000 cells pasted into the coefficient table and copied out
// again, as plain text and as an HTML table: the whole paste, split and store included, must
// stay well under a second, and the view is told once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "solving/document/cell_block.h"
#include "solving/document/tables.h"

namespace {

constexpr int BlockSide = 1000;

// "r,c" texts as a spreadsheet exports them: tabs between cells, CRLF after every row.
std::string spreadsheetBlock() {
  std::string text;
  for (int r = 0; r < BlockSide; ++r) {
    for (int c = 0; c < BlockSide; ++c) {
      if (c != 0) {
        text += '\t';
      }
      text += std::to_string(r) + ',' + std::to_string(c);
    }
    text += "\r\n";
  }
  return text;
}

gauss::TextTable coefficientTable() {
  gauss::TextTable table(6, 6);
  table.writeColumnLabels(5);
  table.writeRowLabels(5);
  return table;
}

void BM_PasteBlock1000x1000(benchmark::State& state) {
  const std::string text = spreadsheetBlock();
  int notifications = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<gauss::TextTable>(coefficientTable());
    table->setObserver([&notifications](const gauss::TableChange&) { ++notifications; });
    state.ResumeTiming();
    benchmark::DoNotOptimize(gauss::pasteBlock(*table, 1, 1, text));
    state.PauseTiming();
    table.reset();  // freeing a million cells is not part of the paste
    state.ResumeTiming();
  }
  state.counters["notifications"] =
      benchmark::Counter(notifications, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * BlockSide * BlockSide);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PasteBlock1000x1000)->Unit(benchmark::kMillisecond);

void BM_CopyBlock1000x1000(benchmark::State& state) {
  gauss::TextTable table = coefficientTable();
  gauss::pasteBlock(table, 1, 1, spreadsheetBlock());
  for (auto _ : state) {
    benchmark::DoNotOptimize(gauss::copyBlock(table, {1, 1, BlockSide, BlockSide}));
  }
  state.SetItemsProcessed(state.iterations() * BlockSide * BlockSide);
}
BENCHMARK(BM_CopyBlock1000x1000)->Unit(benchmark::kMillisecond);

// The HTML table that a copy offers beside the plain text, against the plain copy above as the
// anchor of the same run.
void BM_CopyBlockHtml1000x1000(benchmark::State& state) {
  gauss::TextTable table = coefficientTable();
  gauss::pasteBlock(table, 1, 1, spreadsheetBlock());
  for (auto _ : state) {
    benchmark::DoNotOptimize(gauss::copyBlockHtml(table, {1, 1, BlockSide, BlockSide}));
  }
  state.SetItemsProcessed(state.iterations() * BlockSide * BlockSide);
}
BENCHMARK(BM_CopyBlockHtml1000x1000)->Unit(benchmark::kMillisecond);

}  // namespace
