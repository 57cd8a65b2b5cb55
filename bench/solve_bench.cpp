// The solve command end to end: reading N*N + N cell texts, elimination, back substitution and
// writing N texts, for the largest selectable system and for a large typed one.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/silent_dialog.h"
#include "solving/gauss_core.h"
#include "solving/number_text.h"

namespace gauss {
namespace {

using bench::SilentDialog;

// A diagonally dominant system with short decimal entries, so that every solve runs to the
// end and every conversion does real work.
void fill(GaussCore& core, std::int32_t n) {
  core.decimalSeparator().set(',');
  core.SpinEditN.setText(std::to_string(n));
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      const int digit = (r * 7 + c * 3) % 10;
      const std::string text = r == c
                                   ? std::to_string(2 * n) + ",5"
                                   : (digit % 2 == 0 ? "-0," : "0,") + std::to_string(digit) + "5";
      core.FeldA.setCell(c, r, text);
    }
    core.FeldB.setCell(1, r, std::to_string(r % 13) + ",25");
  }
}

void BM_RechneClick(benchmark::State& state) {
  installFloatingPointEnvironment();
  SilentDialog dialog;
  GaussCore core(dialog);
  core.FormCreate(nullptr);
  const auto n = static_cast<std::int32_t>(state.range(0));
  fill(core, n);
  for (auto _ : state) {
    core.RechneClick(nullptr);
    benchmark::DoNotOptimize(core.FeldX.cell(1, n));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_RechneClick)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RechneClick)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gauss
