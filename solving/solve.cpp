#include "solving/solve.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string_view>

#include "solving/number_text.h"
#include "solving/solve_hold.h"
#include "solving/worker_team.h"

namespace gauss {

namespace {

constexpr std::uint64_t Saturated = std::numeric_limits<std::uint64_t>::max();

// What a worker thread may take for its stack; the allocation of a large system must leave
// room for it.
constexpr std::uint64_t WorkerStackBytes = std::uint64_t{8} << 20;

std::uint64_t saturatingAdd(std::uint64_t x, std::uint64_t y) {
  return x > Saturated - y ? Saturated : x + y;
}

// Rows converted between two looks at the monitor and at the first failing cell.
constexpr int ConversionChunkRows = 8;

}  // namespace

std::atomic<SolveHold*> installedSolveHold{nullptr};

int solveProgress(const EliminationMonitor& monitor, std::int32_t n) {
  if (n <= 0) {
    return 0;
  }
  // The elimination's work up to column k: (n - j)^2 multiply-adds for each column j <= k.
  const auto squares = [](double m) { return m * (m + 1) * (2 * m + 1) / 6; };
  const double size = n;
  const auto eliminated = [&](double k) { return squares(size - 1) - squares(size - 1 - k); };
  const double rows = std::clamp(monitor.rowsConverted.load(std::memory_order_relaxed), 0, n);
  const double columns = std::clamp(monitor.columnsDone.load(std::memory_order_relaxed), 0, n);
  const double conversion = ConversionCostPerCell * size * size;
  const double done = ConversionCostPerCell * size * rows + eliminated(columns);
  return static_cast<int>(SolveProgressSteps * done / (conversion + eliminated(size)));
}

int workersFor(std::int32_t n) {
  return solvesInsideClick(n) ? 1 : allWorkers();
}

std::uint64_t systemTextBytes(const TextTable& a, const TextTable& b, std::int32_t n,
                              std::uint64_t bound) {
  std::uint64_t total = 0;
  const auto add = [&](std::int32_t, std::string_view text) { total += text.size(); };
  for (std::int32_t r = 1; r <= n && total <= bound; ++r) {
    a.forEachInRow(r, 1, n, add);
    b.forEachInRow(r, 1, 1, add);
  }
  return total;
}

std::uint64_t arrayBytes(std::int64_t n) {
  if (n < -1) {
    return 0;
  }
  // A holds (n+1)^2 entries, X and B n+1 each. Counts that do not fit 64 bits saturate, so a
  // huge system can never pass for a small one.
  const auto order = static_cast<std::uint64_t>(n) + 1;
  if (order > (std::uint64_t{1} << 32)) {
    return Saturated;
  }
  const std::uint64_t entries = order * order + 2 * order;
  if (entries > Saturated / sizeof(Extended)) {
    return Saturated;
  }
  return entries * sizeof(Extended);
}

std::uint64_t workspaceBytes(std::int64_t n, int workers) {
  // A solve inside the click runs on the window's thread, whose stack is there already; a long
  // one on a thread of its own and its helpers.
  const bool inside = n <= SynchronousSolveLimit;
  const std::uint64_t stacks = inside ? 0 : static_cast<std::uint64_t>(std::max(workers, 1));
  return saturatingAdd(eliminationWorkspaceBytes(n), stacks * WorkerStackBytes);
}

bool SolveJob::convert(EliminationMonitor& monitor, WorkerTeam& team) {
  // The first cell in reading order (A row by row, then B) that does not convert is the one the
  // command reports; cells after it do not matter, so rows after a known failure are skipped.
  // Converting is independent per cell, so the rows may be converted in any order.
  const std::int32_t n = n_;
  const std::int64_t noFailure = std::numeric_limits<std::int64_t>::max();
  std::atomic<std::int64_t> firstFailure{noFailure};
  const auto cellIndex = [n](std::int32_t col, std::int32_t row) {
    return std::int64_t{row} * (std::int64_t{n} + 1) + col;
  };
  const auto convertRows = [&](std::int32_t begin, std::int32_t end) {
    for (std::int32_t r = begin; r < end; ++r) {
      if (monitor.cancelled.load(std::memory_order_relaxed) ||
          cellIndex(1, r) > firstFailure.load(std::memory_order_relaxed)) {
        return;
      }
      Extended* const row = a_[static_cast<std::size_t>(r)];
      bool failed = false;
      feldA_.forEachInRow(r, 1, n, [&](std::int32_t c, std::string_view text) {
        if (failed) {
          return;
        }
        try {
          row[static_cast<std::size_t>(c)] = textToNumber(text, separator_);
        } catch (...) {
          // Only the index: the error itself is raised again below, on one thread.
          failed = true;
          std::int64_t seen = firstFailure.load(std::memory_order_relaxed);
          const std::int64_t index = cellIndex(c, r);
          while (index < seen && !firstFailure.compare_exchange_weak(seen, index)) {
          }
        }
      });
      monitor.rowsConverted.fetch_add(1, std::memory_order_relaxed);
    }
  };
  if (team.size() > 1 && n > ConversionChunkRows) {
    team.forEachChunk(
        static_cast<std::size_t>(n), ConversionChunkRows, [&](std::size_t begin, std::size_t end) {
          convertRows(static_cast<std::int32_t>(begin) + 1, static_cast<std::int32_t>(end) + 1);
        });
  } else {
    convertRows(1, n + 1);
  }
  if (monitor.cancelled.load()) {
    outcome_ = Outcome::Cancelled;
    return false;
  }
  try {
    if (const std::int64_t failed = firstFailure.load(); failed != noFailure) {
      const auto r = static_cast<std::int32_t>(failed / (std::int64_t{n} + 1));
      const auto c = static_cast<std::int32_t>(failed % (std::int64_t{n} + 1));
      static_cast<void>(textToNumber(feldA_.cell(c, r), separator_));
    }
    for (std::int32_t r = 1; r <= n; ++r) {
      b_[static_cast<std::size_t>(r)] = textToNumber(feldB_.cell(1, r), separator_);
    }
  } catch (...) {
    error_ = std::current_exception();
    outcome_ = Outcome::Failed;
    return false;
  }
  return true;
}

void SolveJob::compute(EliminationMonitor& monitor, int workers) noexcept {
  // The window's thread or the long solve's own thread, which the program set up, but the
  // arithmetic must not depend on it. The team's helpers, made after this, inherit the
  // environment, which every conversion (textToNumber) needs as much as the elimination.
  installFloatingPointEnvironment();
  passSolveHold(monitor.cancelled);
  try {
    WorkerTeam team(workers);
    if (!convert(monitor, team)) {
      return;
    }
    switch (eliminate(a_, b_, n_, monitor, team)) {
      case EliminationResult::NoPivot:
        outcome_ = Outcome::NoSolution;
        return;
      case EliminationResult::Cancelled:
        outcome_ = Outcome::Cancelled;
        return;
      case EliminationResult::Eliminated:
        break;
    }
    backSubstitute(a_, b_, x_, n_);
    texts_.reserve(static_cast<std::size_t>(std::max(n_, 0)));
    for (std::int32_t r = 1; r <= n_; ++r) {
      texts_.push_back(
          numberToText(roundToEightPlaces(x_[static_cast<std::size_t>(r)]), separator_));
    }
    outcome_ = Outcome::Solved;
  } catch (...) {
    // A failing component leaves the texts of the rows before it, which the command writes.
    error_ = std::current_exception();
    outcome_ = Outcome::Failed;
  }
}

}  // namespace gauss
