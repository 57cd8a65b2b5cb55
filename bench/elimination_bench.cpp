// The elimination against Eigen's PartialPivLU<long double> on one core, in the same run, for
// N = 300, 1000 and 2000, on one worker and on all. Reported per benchmark:
//   Gflops            2/3 N^3 / time of our elimination
//   eigen_Gflops      the same for Eigen's factorisation of the same matrix (one core)
//   vs_eigen          Eigen's time / ours (goal on one core at N = 1000: at least 3.2)
//   per_core          on all workers: (speed-up over our one-worker time) / workers
//                     (goals: at least 0.7 at N = 1000, 0.8 at N = 2000)
//   anchor_Gflops     what the machine gives at this moment: the trailing update's inner loop
//                     on a cache-resident block, on as many threads at once as the run uses,
//                     measured just before it, all that the threads get done in 30 ms
//   anchor_per_core   on all workers: anchor_Gflops / (the same on one thread) / workers, the
//                     machine's own per_core for the loop alone: per_core above it is out of
//                     reach, and where it is far below 1 the machine is loaded or its cores
//                     unequal
//   vs_anchor         Gflops / anchor_Gflops
// Eigen factors the matrix in its own order of operations and so gives other bits; it stands
// here for what a good library does with the same 80-bit arithmetic.
#define EIGEN_DONT_PARALLELIZE
#include <benchmark/benchmark.h>
#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "solving/arithmetic/elimination.h"
#include "solving/arithmetic/panel_kernel.h"

namespace gauss {
namespace {

using Clock = std::chrono::steady_clock;

// A random system with entries in [-1, 1]: every column exchanges rows, no pivot fails.
struct Fixture {
  explicit Fixture(std::int32_t order)
      : n(order),
        entries(static_cast<std::size_t>(order + 1) * static_cast<std::size_t>(order + 1)) {
    std::mt19937 random(static_cast<std::uint32_t>(n));
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (Extended& e : entries) {
      e = static_cast<Extended>(value(random));
    }
  }
  void load(ExtendedMatrix& a, ExtendedArray& b) const {
    const auto order = static_cast<std::size_t>(n + 1);
    a.resize(order);
    b.resize(order);
    for (std::size_t i = 0; i < order; ++i) {
      for (std::size_t j = 0; j < order; ++j) {
        a[i][j] = entries[i * order + j];
      }
      b[i] = entries[i];
    }
  }
  std::int32_t n;
  std::vector<Extended> entries;
};

double flops(std::int32_t n) {
  return 2.0 / 3.0 * n * static_cast<double>(n) * n;
}

// Seconds of one run, each measured once per process and kept for the ratios.
double eigenSeconds(const Fixture& f) {
  static std::map<std::int32_t, double> seconds;
  if (const auto it = seconds.find(f.n); it != seconds.end()) {
    return it->second;
  }
  using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
  Matrix m(f.n, f.n);
  for (std::int32_t i = 0; i < f.n; ++i) {
    for (std::int32_t j = 0; j < f.n; ++j) {
      m(i, j) = f.entries[static_cast<std::size_t>(i + 1) * static_cast<std::size_t>(f.n + 1) +
                          static_cast<std::size_t>(j + 1)];
    }
  }
  const auto start = Clock::now();
  Eigen::PartialPivLU<Matrix> lu(m);
  benchmark::DoNotOptimize(lu.matrixLU().data());
  return seconds[f.n] = std::chrono::duration<double>(Clock::now() - start).count();
}

// The inner loop of the trailing update, applyPanelSplit<6>, on `threads` threads at once, each
// on its own row of 256 entries and its own packed block (48 KB, resident in the nearest
// caches); Gflop/s of all of them together, two flops per update. What counts is what the
// threads get done in a common window, not a fixed share each: this machine's cores are not
// alike at every moment (on a quiet machine some run the loop at half the speed of others), and
// the elimination hands its chunks to whichever thread is free, so a fixed share would measure
// the slowest core. The threads run the loop before the window opens, so none starts cold.
double anchorGflops(int threads) {
  constexpr std::size_t Columns = 256;
  constexpr auto WarmUp = std::chrono::milliseconds(10);
  constexpr auto Window = std::chrono::milliseconds(30);
  std::atomic<int> started{0};
  std::atomic<int> phase{0};  // 0: warming up, 1: counted, 2: over
  std::vector<long> counted(static_cast<std::size_t>(threads));
  double seconds = 0;
  // The calling thread is one of the team and keeps the time, so that it never sleeps and a
  // single thread is measured where the elimination's one worker runs.
  const auto work = [&](std::size_t id) {
    installFloatingPointEnvironment();
    std::array<Extended, Columns> row{};
    std::vector<double> packed(2 * PanelWidth * Columns);
    for (std::size_t i = 0; i < packed.size(); i += 2) {
      packed[i] = 1.0 + static_cast<double>(i % 7) / 8;
      packed[i + 1] = 0.0;
    }
    const std::array<Extended, PanelWidth> multipliers{1e-3L, 2e-3L, 3e-3L, -1e-3L, -2e-3L, 5e-4L};
    started.fetch_add(1);
    const bool timekeeper = id == 0;
    Clock::time_point next;
    Clock::time_point windowStart;
    if (timekeeper) {
      while (started.load() < threads) {
      }
      next = Clock::now() + WarmUp;
    }
    long rounds = 0;
    for (int p = 0; (p = phase.load(std::memory_order_relaxed)) < 2;) {
      applyPanelSplit<PanelWidth>(row.data(), packed.data(), Columns, multipliers.data());
      rounds += p;
      benchmark::DoNotOptimize(row.data());
      if (timekeeper && Clock::now() >= next) {
        if (p == 0) {
          windowStart = Clock::now();
          next = windowStart + Window;
          phase = 1;
        } else {
          seconds = std::chrono::duration<double>(Clock::now() - windowStart).count();
          phase = 2;
        }
      }
    }
    counted[id] = rounds;
  };
  std::vector<std::thread> others;
  for (int t = 1; t < threads; ++t) {
    others.emplace_back(work, static_cast<std::size_t>(t));
  }
  work(0);
  for (std::thread& t : others) {
    t.join();
  }
  long rounds = 0;
  for (const long r : counted) {
    rounds += r;
  }
  return 2.0 * PanelWidth * Columns * static_cast<double>(rounds) / seconds / 1e9;
}

double ownSeconds(const Fixture& f, int workers) {
  ExtendedMatrix a;
  ExtendedArray b;
  f.load(a, b);
  const auto start = Clock::now();
  const bool eliminated = eliminate(a, b, f.n, workers);
  benchmark::DoNotOptimize(eliminated);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double oneWorkerSeconds(const Fixture& f) {
  static std::map<std::int32_t, double> seconds;
  if (const auto it = seconds.find(f.n); it != seconds.end()) {
    return it->second;
  }
  return seconds[f.n] = ownSeconds(f, 1);
}

void BM_Eliminate(benchmark::State& state) {
  installFloatingPointEnvironment();
  const auto n = static_cast<std::int32_t>(state.range(0));
  const int workers = state.range(1) == 0 ? allWorkers() : static_cast<int>(state.range(1));
  const Fixture fixture(n);
  const double eigen = eigenSeconds(fixture);
  const double anchor = anchorGflops(workers);
  double total = 0;
  for (auto _ : state) {
    const double seconds = ownSeconds(fixture, workers);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double mean = total / static_cast<double>(state.iterations());
  state.counters["Gflops"] = flops(n) / mean / 1e9;
  state.counters["eigen_Gflops"] = flops(n) / eigen / 1e9;
  state.counters["vs_eigen"] = eigen / mean;
  state.counters["workers"] = workers;
  state.counters["anchor_Gflops"] = anchor;
  state.counters["vs_anchor"] = flops(n) / mean / 1e9 / anchor;
  if (workers > 1) {
    state.counters["per_core"] = oneWorkerSeconds(fixture) / mean / workers;
    // One thread lands on whichever core the scheduler gives it, fast or slow: the best of
    // three windows stands for one core.
    const double oneThread = std::max({anchorGflops(1), anchorGflops(1), anchorGflops(1)});
    state.counters["anchor_per_core"] = anchor / oneThread / workers;
  }
}
// Second argument: workers, 0 for all cores.
BENCHMARK(BM_Eliminate)
    ->ArgNames({"n", "workers"})
    ->Args({300, 1})
    ->Args({300, 0})
    ->Args({500, 1})
    ->Args({500, 0})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gauss
