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
#include "solving/elimination.h"
#include "solving/gauss_core.h"
#include "solving/number_text.h"
#include "solving/solve.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace gauss {
namespace {

using testing::SilentDialog;

void fill(GaussCore& core, std::int32_t n) {
  core.decimalSeparator().set(',');
  bench::fillDominantSystem(core, n);
}

using Clock = std::chrono::steady_clock;

// The core's system converted from its texts as the command does, and eliminate() on a fresh
// copy of it, on the workers the command would use.
class EliminationAnchor {
 public:
  EliminationAnchor(const GaussCore& core, std::int32_t n)
      : n_(n), order_(static_cast<std::size_t>(n) + 1) {
    source_.resize(order_);
    sourceB_.resize(order_);
    a_.resize(order_);
    b_.resize(order_);
    // Row and column 0 are never read; zeros keep the copies free of stray bit patterns.
    std::fill(source_[0], source_[0] + order_ * order_, Extended{0});
    std::fill(sourceB_.data(), sourceB_.data() + order_, Extended{0});
    const char separator = core.decimalSeparator().get();
    for (std::int32_t r = 1; r <= n; ++r) {
      for (std::int32_t c = 1; c <= n; ++c) {
        source_[static_cast<std::size_t>(r)][c] = textToNumber(core.FeldA.cell(c, r), separator);
      }
      sourceB_[static_cast<std::size_t>(r)] = textToNumber(core.FeldB.cell(1, r), separator);
    }
  }

  void load() {
    std::copy(source_[0], source_[0] + order_ * order_, a_[0]);
    std::copy(sourceB_.data(), sourceB_.data() + order_, b_.data());
  }
  // Seconds of one elimination of the loaded copy.
  double eliminateSeconds() {
    const auto start = Clock::now();
    const bool solved = eliminate(a_, b_, n_, workersFor(n_));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(solved);
    return seconds;
  }

 private:
  std::int32_t n_;
  std::size_t order_;
  ExtendedMatrix source_;
  ExtendedArray sourceB_;
  ExtendedMatrix a_;
  ExtendedArray b_;
};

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
