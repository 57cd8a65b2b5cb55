// The dimension routine must stay cheap for any N the selector can read: a run over the whole
// 32-bit range, and typing a ten-digit number that passes through every shorter one.
#include <benchmark/benchmark.h>

#include <string>

#include "solving/commands/gauss_core.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace {

using gauss::testing::SilentDialog;

// N = 5 -> 2147483646 -> 5: two runs per iteration.
void BM_DimensionToLargestAndBack(benchmark::State& state) {
  SilentDialog dialog;
  gauss::GaussCore core(dialog);
  core.FormCreate(nullptr);
  for (auto _ : state) {
    core.SpinEditN.setText("2147483646");
    core.SpinEditN.setText("5");
    benchmark::DoNotOptimize(core.FeldA.rowCount());
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_DimensionToLargestAndBack);

// From "5", select all and type 2147483646: ten runs, N = 2, 21, 214, ..., 2147483646; then
// back to "5" (one more run) so every iteration starts alike.
void BM_TypeLargestDigitByDigit(benchmark::State& state) {
  SilentDialog dialog;
  gauss::GaussCore core(dialog);
  core.FormCreate(nullptr);
  const std::string digits = "2147483646";
  for (auto _ : state) {
    for (std::size_t i = 1; i <= digits.size(); ++i) {
      core.SpinEditN.setText(digits.substr(0, i));
    }
    core.SpinEditN.setText("5");
    benchmark::DoNotOptimize(core.FeldA.cell(2147483646, 0));
  }
  state.SetItemsProcessed(11 * state.iterations());
}
BENCHMARK(BM_TypeLargestDigitByDigit);

// The same walk with a body filled for ten equations and a header text typed over: the runs
// erase the explicit header texts they cover, which the next iteration writes again.
void BM_TypeLargestOverWrittenHeaders(benchmark::State& state) {
  SilentDialog dialog;
  gauss::GaussCore core(dialog);
  core.FormCreate(nullptr);
  for (int r = 1; r <= 10; ++r) {
    for (int c = 1; c <= 10; ++c) {
      core.FeldA.setCell(c, r, "1,5");
    }
  }
  const std::string digits = "2147483646";
  for (auto _ : state) {
    for (int k = 1; k <= 10; ++k) {
      core.FeldA.setCell(k, 0, "kopf");
      core.FeldB.setCell(0, k, "kopf");
    }
    for (std::size_t i = 1; i <= digits.size(); ++i) {
      core.SpinEditN.setText(digits.substr(0, i));
    }
    core.SpinEditN.setText("5");
  }
}
BENCHMARK(BM_TypeLargestOverWrittenHeaders);

}  // namespace
