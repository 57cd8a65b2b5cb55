// What one core's x87 unit gives for the elimination's update "x := x - m * p", against the
// trailing update's own inner loop in the same run. Reported, in nanoseconds per update:
//   registers_1, _2, _3  every operand on the register stack, one, two or three independent
//                        entries in flight: the pipe's limit (fmul and fsub share one pipe)
//   pair_2               two entries, the pivot-row entry rebuilt from two doubles in memory
//                        (fldl; faddl), as the kernel reads it
//   kernel_split         applyPanelSplit<6> on a cache-resident row of 256 entries
//   kernel_extended      applyPanel<6>, the same with 80-bit loads of the pivot-row entries
//   kernel_vs_limit      the best register figure / kernel_split (1 would be at the limit)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "solving/arithmetic/extended.h"
#include "solving/arithmetic/panel_kernel.h"

namespace gauss {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t Loops = 1 << 20;  // six updates per entry in flight per loop

// x starts at 1 and m * p is tiny against it, so every value stays finite and normal.
const double kP = 1.5;
const double kM = 1e-12;

// Six updates of one entry, all on the stack: st0 = x, st1 = m, st2 = p.
#define GAUSS_UPDATE1 "fld %%st(1)\n fmul %%st(3), %%st\n fsubrp %%st, %%st(1)\n"
// One update of each of two entries: st0 = x, st1 = y, st2 = m, st3 = p.
#define GAUSS_UPDATE2                                         \
  "fld %%st(2)\n fmul %%st(4), %%st\n fsubrp %%st, %%st(1)\n" \
  "fld %%st(2)\n fmul %%st(4), %%st\n fsubrp %%st, %%st(2)\n"
// One update of each of three entries: st0 = x, st1 = y, st2 = z, st3 = m, st4 = p.
#define GAUSS_UPDATE3                                         \
  "fld %%st(3)\n fmul %%st(5), %%st\n fsubrp %%st, %%st(1)\n" \
  "fld %%st(3)\n fmul %%st(5), %%st\n fsubrp %%st, %%st(2)\n" \
  "fld %%st(3)\n fmul %%st(5), %%st\n fsubrp %%st, %%st(3)\n"
// One update of each of two entries, p = pair[0] + pair[1]: st0 = x, st1 = y, st2 = m.
#define GAUSS_PAIR2                                                       \
  "fldl (%1)\n faddl 8(%1)\n fmul %%st(3), %%st\n fsubrp %%st, %%st(1)\n" \
  "fldl 16(%1)\n faddl 24(%1)\n fmul %%st(3), %%st\n fsubrp %%st, %%st(2)\n"

double nanosecondsPerUpdate(Clock::time_point start, std::uint64_t updates) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
         static_cast<double>(updates);
}

double registers(int entries) {
  std::uint64_t count = Loops;
  const auto start = Clock::now();
  switch (entries) {
    case 1:
      __asm__ __volatile__(
          "fldl %1\n fldl %2\n fld1\n"
          "1:\n" GAUSS_UPDATE1 GAUSS_UPDATE1 GAUSS_UPDATE1 GAUSS_UPDATE1 GAUSS_UPDATE1 GAUSS_UPDATE1
          "dec %0\n jnz 1b\n"
          "fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n"
          : "+r"(count)
          : "m"(kP), "m"(kM)
          : "st", "st(1)", "st(2)", "st(3)", "cc");
      return nanosecondsPerUpdate(start, 6 * Loops);
    case 2:
      __asm__ __volatile__(
          "fldl %1\n fldl %2\n fld1\n fld1\n"
          "1:\n" GAUSS_UPDATE2 GAUSS_UPDATE2 GAUSS_UPDATE2 GAUSS_UPDATE2 GAUSS_UPDATE2 GAUSS_UPDATE2
          "dec %0\n jnz 1b\n"
          "fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n"
          : "+r"(count)
          : "m"(kP), "m"(kM)
          : "st", "st(1)", "st(2)", "st(3)", "st(4)", "cc");
      return nanosecondsPerUpdate(start, 12 * Loops);
    default:
      __asm__ __volatile__(
          "fldl %1\n fldl %2\n fld1\n fld1\n fld1\n"
          "1:\n" GAUSS_UPDATE3 GAUSS_UPDATE3 GAUSS_UPDATE3 GAUSS_UPDATE3 GAUSS_UPDATE3 GAUSS_UPDATE3
          "dec %0\n jnz 1b\n"
          "fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n"
          : "+r"(count)
          : "m"(kP), "m"(kM)
          : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "cc");
      return nanosecondsPerUpdate(start, 18 * Loops);
  }
}

double pairs() {
  static const std::array<double, 4> pair{1.5, 0x1p-60, 1.25, -0x1p-61};
  std::uint64_t count = Loops;
  const auto start = Clock::now();
  __asm__ __volatile__(
      "fldl %2\n fld1\n fld1\n"
      "1:\n" GAUSS_PAIR2 GAUSS_PAIR2 GAUSS_PAIR2 GAUSS_PAIR2 GAUSS_PAIR2 GAUSS_PAIR2
      "dec %0\n jnz 1b\n"
      "fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n"
      : "+r"(count)
      : "r"(pair.data()), "m"(kM), "m"(pair)
      : "st", "st(1)", "st(2)", "st(3)", "cc");
  return nanosecondsPerUpdate(start, 12 * Loops);
}

double kernel(bool split) {
  constexpr std::size_t Columns = 256;
  const int rounds = static_cast<int>(12 * Loops / (PanelWidth * Columns));
  std::array<Extended, Columns> row{};
  std::vector<double> pairs(2 * PanelWidth * Columns, 0.0);
  std::vector<Extended> entries(PanelWidth * Columns);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i] = 1.0L + static_cast<Extended>(i % 7) / 8;
    pairs[2 * i] = static_cast<double>(entries[i]);
  }
  const std::array<Extended, PanelWidth> m{1e-9L, 2e-9L, 3e-9L, -1e-9L, -2e-9L, 5e-10L};
  const auto start = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    if (split) {
      applyPanelSplit<PanelWidth>(row.data(), pairs.data(), Columns, m.data());
    } else {
      applyPanel<PanelWidth>(row.data(), entries.data(), Columns, m.data());
    }
    benchmark::ClobberMemory();
  }
  return nanosecondsPerUpdate(start, static_cast<std::uint64_t>(rounds) * PanelWidth * Columns);
}

void BM_X87Limit(benchmark::State& state) {
  installFloatingPointEnvironment();
  std::array<double, 6> best;
  best.fill(1e9);
  for (auto _ : state) {
    best[0] = std::min(best[0], registers(1));
    best[1] = std::min(best[1], registers(2));
    best[2] = std::min(best[2], registers(3));
    best[3] = std::min(best[3], pairs());
    best[4] = std::min(best[4], kernel(true));
    best[5] = std::min(best[5], kernel(false));
  }
  state.counters["registers_1"] = best[0];
  state.counters["registers_2"] = best[1];
  state.counters["registers_3"] = best[2];
  state.counters["pair_2"] = best[3];
  state.counters["kernel_split"] = best[4];
  state.counters["kernel_extended"] = best[5];
  state.counters["kernel_vs_limit"] = std::min({best[0], best[1], best[2]}) / best[4];
}
BENCHMARK(BM_X87Limit)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gauss
