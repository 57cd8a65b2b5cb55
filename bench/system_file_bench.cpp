// A system of 2000 equations (26 MB as a file) pasted, undone, opened and saved, each against
// the paste as the anchor: undo must take no longer than the paste it takes back, and opening
// a file of the same cells not much longer than pasting them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "solving/commands/gauss_core.h"
#include "solving/document/cell_block.h"
#include "solving/document/system_file.h"

namespace {

constexpr int N = 2000;

struct QuietDialog : gauss::ErrorDialog {
  void showError(std::string_view) override {}
};

// Coefficients as a user's data has them, "-1234,5678"-like: some 6 bytes a cell, 26 MB in all.
std::string system(char separator) {
  std::string text;
  std::uint32_t x = 12345;
  for (int r = 0; r < N; ++r) {
    for (int c = 0; c <= N; ++c) {
      x = x * 1103515245U + 12345U;
      if (c != 0) {
        text += separator;
      }
      text += std::to_string(static_cast<int>(x >> 16) % 20000 - 10000) + ",5";
    }
    text += '\n';
  }
  return text;
}

struct Core {
  QuietDialog dialog;
  gauss::GaussCore core{dialog};
  Core() {
    core.decimalSeparator().set(',');
    core.FormCreate(nullptr);
  }
  void paste(const std::string& block) {
    const gauss::TableHistory::Scope step(core.history, "Einfügen", {&core.FeldA, 1, 1});
    gauss::pasteBlock(core.FeldA, 1, 1, block);
  }
};

void BM_PasteIntoFeldA2000(benchmark::State& state) {
  const std::string block = system('\t');
  for (auto _ : state) {
    state.PauseTiming();
    auto core = std::make_unique<Core>();
    state.ResumeTiming();
    core->paste(block);
    state.PauseTiming();
    core.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_PasteIntoFeldA2000)->Unit(benchmark::kMillisecond);

void BM_UndoThePaste2000(benchmark::State& state) {
  const std::string block = system('\t');
  for (auto _ : state) {
    state.PauseTiming();
    auto core = std::make_unique<Core>();
    core->paste(block);
    auto replay = core->core.history.undo();
    state.ResumeTiming();
    // In the window's steps of 1024 cells.
    while (!replay->advance(1024)) {
    }
    state.PauseTiming();
    replay.reset();
    core.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoThePaste2000)->Unit(benchmark::kMillisecond);

void BM_OpenFile2000(benchmark::State& state) {
  const std::string file = system(';');
  for (auto _ : state) {
    state.PauseTiming();
    auto core = std::make_unique<Core>();
    state.ResumeTiming();
    {
      const gauss::TableHistory::Scope step(core->core.history, "Öffnen",
                                            {&core->core.FeldA, 1, 1});
      gauss::SystemLoader loader("bench.csv", file, ',');
      while (!loader.check(4096)) {
      }
      while (!loader.write(core->core.FeldA, core->core.FeldB, core->core.SpinEditN, 4096)) {
      }
    }
    state.PauseTiming();
    core.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_OpenFile2000)->Unit(benchmark::kMillisecond);

void BM_SaveText2000(benchmark::State& state) {
  Core core;
  core.core.SpinEditN.setText(std::to_string(N));
  gauss::pasteBlock(core.core.FeldA, 1, 1, system('\t'));
  for (auto _ : state) {
    gauss::SystemWriter writer(core.core.FeldA, core.core.FeldB, N, gauss::FileType::Csv);
    while (!writer.advance(16)) {
    }
    benchmark::DoNotOptimize(writer.text().size());
  }
}
BENCHMARK(BM_SaveText2000)->Unit(benchmark::kMillisecond);

}  // namespace
