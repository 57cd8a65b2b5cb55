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
#include <map>
#include <string>

#include "bench/silent_dialog.h"
#include "solving/elimination.h"
#include "solving/gauss_core.h"
#include "solving/number_text.h"
#include "solving/solve.h"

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

using Clock = std::chrono::steady_clock;

// Seconds of eliminate() on the core's system, converted from its texts as the command does, on
// the workers the command would use; the mean of a few runs, each on a fresh copy.
double eliminateSeconds(const GaussCore& core, std::int32_t n) {
  static std::map<std::int32_t, double> seconds;
  if (const auto it = seconds.find(n); it != seconds.end()) {
    return it->second;
  }
  const auto order = static_cast<std::size_t>(n) + 1;
  ExtendedMatrix source;
  ExtendedArray sourceB;
  source.resize(order);
  sourceB.resize(order);
  // Row and column 0 are never read; zeros keep the copies below free of stray bit patterns.
  std::fill(source[0], source[0] + order * order, Extended{0});
  std::fill(sourceB.data(), sourceB.data() + order, Extended{0});
  const char separator = core.decimalSeparator().get();
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      source[static_cast<std::size_t>(r)][c] = textToNumber(core.FeldA.cell(c, r), separator);
    }
    sourceB[static_cast<std::size_t>(r)] = textToNumber(core.FeldB.cell(1, r), separator);
  }
  const int runs = n <= 10 ? 10000 : n <= 1000 ? 5 : 3;
  double total = 0;
  ExtendedMatrix a;
  ExtendedArray b;
  a.resize(order);
  b.resize(order);
  for (int run = 0; run < runs; ++run) {
    std::copy(source[0], source[0] + order * order, a[0]);
    std::copy(sourceB.data(), sourceB.data() + order, b.data());
    const auto start = Clock::now();
    const bool solved = eliminate(a, b, n, workersFor(n));
    total += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(solved);
  }
  return seconds[n] = total / runs;
}

void BM_RechneClick(benchmark::State& state) {
  installFloatingPointEnvironment();
  SilentDialog dialog;
  GaussCore core(dialog);
  core.FormCreate(nullptr);
  const auto n = static_cast<std::int32_t>(state.range(0));
  fill(core, n);
  double clickSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    core.RechneClick(nullptr);
    clickSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(core.FeldX.cell(1, n));
  }
  if (core.FeldX.cell(1, n).empty()) {
    state.SkipWithError("the system was not solved");
    return;
  }
  const double anchor = eliminateSeconds(core, n);
  const double perClick = clickSeconds / static_cast<double>(state.iterations());
  state.counters["eliminate_ms"] = anchor * 1e3;
  state.counters["ratio_to_eliminate"] = perClick / anchor;
  state.counters["workers"] = workersFor(n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_RechneClick)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RechneClick)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RechneClick)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace gauss
