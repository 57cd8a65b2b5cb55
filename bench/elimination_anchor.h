// The anchor of the benchmarks that time the solve command: the elimination alone, on the
// system the command would eliminate and on the workers it would use, measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "solving/arithmetic/elimination.h"
#include "solving/arithmetic/extended_arrays.h"
#include "solving/arithmetic/number_text.h"
#include "solving/commands/gauss_core.h"
#include "solving/commands/solve.h"

namespace gauss::bench {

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

}  // namespace gauss::bench
