// The solve command end to end: reading N*N + N cell texts, elimination, back substitution and
// writing N texts, for the largest selectable system and for large typed ones (goal at N = 2000:
// within 1 s on 15 cores). The anchor, measured in the same run on the same matrix and the same
// number of workers, is the elimination alone; reported per benchmark:
//   eliminate_ms          eliminate() on the converted system
//   ratio_to_eliminate    the whole command's time / eliminate_ms: what conversions, back
//                         substitution and texts add
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/dominant_system.h"
#include "bench/elimination_anchor.h"
#include "solving/arithmetic/elimination.h"
#include "solving/arithmetic/number_text.h"
#include "solving/commands/gauss_core.h"
#include "solving/commands/solve.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace gauss {
namespace {

using bench::Clock;
using bench::EliminationAnchor;
using testing::SilentDialog;

void fill(GaussCore& core, std::int32_t n) {
  core.decimalSeparator().set(',');
  bench::fillDominantSystem(core, n);
}

void BM_RechneClick(benchmark::State& state) {
  installFloatingPointEnvironment();
  SilentDialog dialog;
  GaussCore core(dialog);
  core.FormCreate(nullptr);
  const auto n = static_cast<std::int32_t>(state.range(0));
  fill(core, n);
  EliminationAnchor anchor(core, n);
  double clickSeconds = 0;
  double anchorSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    core.RechneClick(nullptr);
    clickSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(core.FeldX.cell(1, n));
    // Right after each click, so that both see the same load on the machine.
    state.PauseTiming();
    anchor.load();
    anchorSeconds += anchor.eliminateSeconds();
    state.ResumeTiming();
  }
  if (core.FeldX.cell(1, n).empty()) {
    state.SkipWithError("the system was not solved");
    return;
  }
  state.counters["eliminate_ms"] = anchorSeconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio_to_eliminate"] = clickSeconds / anchorSeconds;
  state.counters["workers"] = workersFor(n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_RechneClick)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RechneClick)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RechneClick)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace gauss
