#include "solving/elimination.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "solving/errors.h"
#include "solving/extended.h"
#include "solving/worker_team.h"

// Why a panel order gives the plain order's bits. In the plain order an entry a[l][m] receives
// the updates of columns 1, 2, ... in ascending order, each "product, then difference", and the
// updates of one column to different entries are independent. So the columns can be taken in
// panels of PanelWidth:
//
//   1. Factor the panel: the plain algorithm on the panel's columns alone, all rows below. The
//      pivot search of a column sees exactly the values the plain order sees, because every
//      update of the columns before has reached the panel. A row exchange moves the whole rows
//      from the panel's first column on: the multipliers a[l][j] already used in the panel and
//      the trailing entries that still wait for the panel's updates move with their row (the
//      trailing part just before step 2 reads it). Entries left of the panel are never read
//      again, so they are not moved, as in the plain order.
//   2. The panel's pivot rows, right of the panel and in b: each pivot row first receives its
//      pending updates from the pivot rows above it in the panel, then is normalised by its f,
//      as in the plain order. These rows are also packed, column by column, for step 3.
//   3. Every trailing entry below receives the panel's updates in ascending column order,
//      each product rounded and then subtracted, as in the plain order.
//
// b is one more trailing column whose pivot-row entries are b[i].
//
// Steps 2 and 3 run on a WorkerTeam, in chunks that go to whichever thread is free, and the
// next panel's step 1 runs on the calling thread while the others do the current panel's step 3
// on the columns beyond it (updateRightOfPanel). Threads change where an operation runs, never
// which operations an entry receives or their order.
//
// When column k of a panel has no pivot, the plain order has done every update of the columns
// before k and tested them for overflow; so steps 2 and 3 are finished for the panel's columns
// before k, and an overflow among them is reported instead of "keine Lösung!".
//
// Overflow is detected through the sticky status flags, never trapped: every value read from
// text is finite and every divisor is at least PivotThreshold in magnitude, so an overflow is
// the only way an infinity (and, from it, an invalid operation) can arise; both flags mean the
// overflow error. Each thread has its own flags, so each reports its own after its share.

namespace gauss {

const Extended PivotThreshold = 0x1.b7cdfd9d7bdbab7ep-34L;

namespace {

constexpr int kArithmeticFault = FE_OVERFLOW | FE_INVALID;

// Six multipliers, the entry and one product (or pivot-row entry) fill the x87 register
// stack's eight registers.
constexpr std::size_t PanelWidth = 6;

// Below this many updates a step runs on one thread: waking the others would cost more.
constexpr std::size_t ParallelUpdates = 1 << 16;

// a[row][col..] -= the panel's updates, for `count` entries from `col` on. `packed` holds the
// panel's pivot-row entries for those columns, W per column; `multipliers` the row's own
// a[row][first..first+W-1].
//
// The entry stays in an x87 register for its W updates and the W multipliers stay on the
// register stack for the whole row, so an update costs one load of the pivot-row entry, one
// fmul and one fsub, instead of three loads and a store.
template <std::size_t W>
void applyPanel(Extended* __restrict entries, const Extended* __restrict packed, std::size_t count,
                const Extended* __restrict multipliers) {
  Extended m[W];
  for (std::size_t j = 0; j < W; ++j) {
    m[j] = multipliers[j];
  }
  for (std::size_t k = 0; k < count; ++k) {
    const Extended* const p = packed + W * k;
    Extended x = entries[k];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < W; ++j) {
      x = x - m[j] * p[j];
    }
    entries[k] = x;
  }
}

// The same with each pivot-row entry given as two doubles whose sum is exactly that entry.
// An 80-bit load (fldt) is a slow microcoded instruction; "fldl; faddl" rebuilds the same
// extended value in the register from two fast 64-bit loads, and the product and difference
// that follow are the same operations on the same values. GCC 12 at -O2 compiles the loop, for
// W = 6, to one fldt of the entry, six "fldl; faddl; fmul %st(k); fsubrp" and one fstpt, with
// the multipliers loaded onto the register stack once before the loop (checked in the
// generated code; nothing is spilled). It runs at about twice the speed of applyPanel.
template <std::size_t W>
void applyPanelSplit(Extended* __restrict entries, const double* __restrict packed,
                     std::size_t count, const Extended* __restrict multipliers) {
  Extended m[W];
  for (std::size_t j = 0; j < W; ++j) {
    m[j] = multipliers[j];
  }
  for (std::size_t k = 0; k < count; ++k) {
    const double* const p = packed + 2 * W * k;
    Extended x = entries[k];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < W; ++j) {
      const Extended pivotEntry =
          static_cast<Extended>(p[2 * j]) + static_cast<Extended>(p[2 * j + 1]);
      x = x - m[j] * pivotEntry;
    }
    entries[k] = x;
  }
}

// Splits v into two doubles whose sum, formed in extended precision, has exactly v's bits;
// false where that is impossible (beyond the double range, below its normal range, an
// infinity or a NaN). Raises no overflow: nothing beyond the double range is narrowed.
bool splitExactly(Extended v, double* pair) {
  if (!(std::fabs(v) <= static_cast<Extended>(DBL_MAX))) {
    return false;
  }
  const auto hi = static_cast<double>(v);
  const Extended rest = v - static_cast<Extended>(hi);
  // A zero keeps its sign only when both halves carry it.
  const double lo = rest != 0.0L ? static_cast<double>(rest) : (hi == 0.0 ? hi : 0.0);
  pair[0] = hi;
  pair[1] = lo;
  const Extended sum = static_cast<Extended>(hi) + static_cast<Extended>(lo);
  return std::memcmp(&sum, &v, 10) == 0;
}

template <std::size_t... W>
void applyPanelOfWidth(std::size_t width, Extended* entries, const Extended* packed,
                       const double* split, std::size_t count, const Extended* multipliers,
                       std::index_sequence<W...> /*widths*/) {
  // One instance per width 1..PanelWidth; a narrower panel occurs only at the end of the
  // matrix or before a failing pivot.
  if (split != nullptr) {
    ((width == W + 1 ? applyPanelSplit<W + 1>(entries, split, count, multipliers) : void()), ...);
  } else {
    ((width == W + 1 ? applyPanel<W + 1>(entries, packed, count, multipliers) : void()), ...);
  }
}

// Throws OverflowError when `faults` (flags reported by other threads) or this thread's flags
// hold an arithmetic fault.
void throwOnArithmeticFault(int faults) {
  if ((faults | std::fetestexcept(kArithmeticFault)) != 0) {
    throw OverflowError();
  }
}

class Eliminator {
 public:
  Eliminator(ExtendedMatrix& a, ExtendedArray& b, std::size_t n, WorkerTeam& team)
      : a_(a),
        b_(b),
        n_(n),
        team_(team),
        panel_((n + 1) * PanelWidth),
        packed_((n + 1) * PanelWidth),
        split_(2 * (n + 1) * PanelWidth) {}

  // Under the extended environment, with its flags clear.
  EliminationResult run(EliminationMonitor& monitor) {
    // The factored columns of the panel at `first`. Each panel after the first is factored
    // while the panel before it still updates the columns right of both (step 3 of
    // updateRightOfPanel), so that its serial work costs no time on a machine with cores to
    // spare.
    std::size_t factored = factorPanel(1, std::min(PanelWidth, n_));
    for (std::size_t first = 1; first <= n_; first += PanelWidth) {
      if (monitor.cancelled.load(std::memory_order_relaxed)) {
        return EliminationResult::Cancelled;
      }
      const std::size_t width = std::min(PanelWidth, n_ - first + 1);
      const std::size_t next = first + width;
      const std::size_t nextWidth =
          factored == width && next <= n_ ? std::min(PanelWidth, n_ - next + 1) : 0;
      const std::size_t nextFactored = updateRightOfPanel(first, factored, next, nextWidth);
      throwOnArithmeticFault(faults_);
      if (factored < width) {
        return EliminationResult::NoPivot;
      }
      monitor.columnsDone.store(static_cast<std::int32_t>(first + width - 1),
                                std::memory_order_relaxed);
      factored = nextFactored;
    }
    return EliminationResult::Eliminated;
  }

 private:
  // Step 1 on columns first..first+width-1. Returns the number of columns factored: width, or
  // the offset of the first column whose pivot failed.
  //
  // The panel is copied into a block of its own, width entries per row, so that the pivot
  // searches and updates run through contiguous memory instead of touching one cache line in
  // every row of the matrix for every column. Row exchanges there move whole panel rows; the
  // same exchanges of the columns right of the panel and of b are recorded in `exchanges_` and
  // made in steps 2 and 3, before those columns are read; nothing in between reads them.
  std::size_t factorPanel(std::size_t first, std::size_t width) {
    const std::size_t rows = n_ + 1 - first;
    const auto row = [&](std::size_t r) { return panel_.data() + r * width; };
    for (std::size_t r = 0; r < rows; ++r) {
      std::copy_n(a_[first + r] + first, width, row(r));
    }
    std::size_t factored = width;
    exchangeCount_ = 0;
    for (std::size_t i = 0; i < width; ++i) {
      std::size_t p = i;
      for (std::size_t j = i + 1; j < rows; ++j) {
        // Strict: among equal magnitudes the upper row stays the pivot row.
        if (std::fabs(row(j)[i]) > std::fabs(row(p)[i])) {
          p = j;
        }
      }
      Extended* const pivotRow = row(i);
      exchanges_[exchangeCount_++] = p;
      if (p > i) {
        std::swap_ranges(pivotRow, pivotRow + width, row(p));
      }
      if (std::fabs(pivotRow[i]) < PivotThreshold) {
        factored = i;
        break;
      }
      const Extended f = 1.0L / pivotRow[i];
      reciprocals_[i] = f;
      for (std::size_t k = i + 1; k < width; ++k) {
        pivotRow[k] = f * pivotRow[k];
      }
      for (std::size_t l = i + 1; l < rows; ++l) {
        Extended* const lower = row(l);
        const Extended multiplier = lower[i];
        for (std::size_t m = i + 1; m < width; ++m) {
          lower[m] = lower[m] - multiplier * pivotRow[m];
        }
      }
    }
    for (std::size_t r = 0; r < rows; ++r) {
      std::copy_n(row(r), width, a_[first + r] + first);
    }
    return factored;
  }

  // The panel's row exchanges, in their order, on columns begin..end-1.
  void exchangeRows(std::size_t first, std::size_t begin, std::size_t end) {
    for (std::size_t i = 0; i < exchangeCount_; ++i) {
      if (exchanges_[i] > i) {
        std::swap_ranges(a_[first + i] + begin, a_[first + i] + end,
                         a_[first + exchanges_[i]] + begin);
      }
    }
  }

  // Steps 2 and 3 for the panel's first `factored` columns, on the columns from `trailing` on
  // and on b, as a blocked LU names its phases. The panel's own columns have had these updates
  // in step 1.
  //
  // With `nextWidth` > 0 the next panel, columns trailing..trailing+nextWidth-1, receives its
  // updates first and is then factored (step 1, on the calling thread) while the other threads
  // update the columns right of it; returns its factored columns.
  std::size_t updateRightOfPanel(std::size_t first, std::size_t factored, std::size_t trailing,
                                 std::size_t nextWidth) {
    exchangeB(first);
    if (factored == 0) {
      return 0;
    }
    finishPivotRowsOfB(first, factored);
    const PanelUpdate update{
        first, factored, trailing, n_ + 1 - trailing, first + factored, n_ + 1 - first - factored};
    const bool parallel =
        team_.size() > 1 && update.columns * (update.rows + factored) * factored >= ParallelUpdates;
    // The calling thread's flags from step 1, before a chunk's environment clears them.
    faults_ |= std::fetestexcept(kArithmeticFault);
    std::atomic<int> faults{0};
    const bool splitExact = finishAndPackPivotRows(update, parallel, faults);
    const double* const split = splitExact ? split_.data() : nullptr;
    std::size_t nextFactored = 0;
    if (nextWidth == 0) {
      updateTrailingRows(update, split, 0, update.columns, true, parallel, faults);
    } else {
      updateTrailingRows(update, split, 0, nextWidth, false, parallel, faults);
      nextFactored = overlapNextPanel(update, split, nextWidth, parallel, faults);
    }
    faults_ |= faults.load();
    return nextFactored;
  }

  // Where the current panel's updates go: its first column and factored columns, the trailing
  // columns from `trailing` on (`columns` of them, b apart) and the rows below its pivot rows.
  struct PanelUpdate {
    std::size_t first, factored, trailing, columns, firstRow, rows;
  };

  // Exchange b: the panel's row exchanges, in their order. b is read by no one before the
  // pivot rows of b below, so it needs no deferring.
  void exchangeB(std::size_t first) {
    for (std::size_t i = 0; i < exchangeCount_; ++i) {
      std::swap(b_[first + i], b_[first + exchanges_[i]]);
    }
  }

  // b's pivot rows, a handful of operations done before the threads start: pivot row r first
  // receives the updates of the pivot rows above it in the panel, in ascending column order,
  // then is normalised by its f, as the plain order does when it reaches column first + r.
  void finishPivotRowsOfB(std::size_t first, std::size_t factored) {
    for (std::size_t r = 0; r < factored; ++r) {
      const Extended* const row = a_[first + r];
      Extended x = b_[first + r];
      for (std::size_t j = 0; j < r; ++j) {
        x = x - pivotB_[j] * row[first + j];
      }
      x = reciprocals_[r] * x;
      b_[first + r] = x;
      pivotB_[r] = x;
    }
  }

  // Finish and pack the pivot rows (step 2), a column at a time, because pivot row r needs the
  // rows above it at the same column: first the panel's deferred row exchanges on the chunk's
  // columns (nothing has read them since step 1 recorded them), then the same operations as
  // finishPivotRowsOfB on each column. The finished entries are packed column by column for
  // the trailing update, as extended values and split into exact double pairs; returns whether
  // every entry split.
  bool finishAndPackPivotRows(const PanelUpdate& u, bool parallel, std::atomic<int>& faults) {
    std::atomic<bool> splitExact{true};
    forEachChunk(parallel, u.columns, 16, faults, [&](std::size_t begin, std::size_t end) {
      exchangeRows(u.first, u.trailing + begin, u.trailing + end);
      for (std::size_t c = begin; c < end; ++c) {
        const std::size_t m = u.trailing + c;
        Extended* const out = packed_.data() + u.factored * c;
        double* const split = split_.data() + 2 * u.factored * c;
        bool exact = true;
        for (std::size_t r = 0; r < u.factored; ++r) {
          Extended* const row = a_[u.first + r];
          Extended x = row[m];
          for (std::size_t j = 0; j < r; ++j) {
            x = x - row[u.first + j] * out[j];
          }
          x = reciprocals_[r] * x;
          row[m] = x;
          out[r] = x;
          exact = splitExactly(x, split + 2 * r) && exact;
        }
        if (!exact) {
          splitExact.store(false, std::memory_order_relaxed);
        }
      }
    });
    return splitExact.load(std::memory_order_relaxed);
  }

  // Update the trailing rows (step 3), a row at a time, once the packed rows are complete:
  // every entry of `count` trailing columns from `fromColumn` on (and b with `withB`) receives
  // the panel's updates in ascending column order. Rows are independent of each other, so any
  // thread may take any of them.
  void updateTrailingRows(const PanelUpdate& u, const double* split, std::size_t fromColumn,
                          std::size_t count, bool withB, bool parallel, std::atomic<int>& faults) {
    forEachChunk(parallel, u.rows, 4, faults, [&](std::size_t begin, std::size_t end) {
      updateRows(u, split, fromColumn, count, withB, begin, end);
    });
  }

  void updateRows(const PanelUpdate& u, const double* split, std::size_t fromColumn,
                  std::size_t count, bool withB, std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      Extended* const row = a_[u.firstRow + r];
      const Extended* const multipliers = row + u.first;
      applyPanelOfWidth(u.factored, row + u.trailing + fromColumn,
                        packed_.data() + u.factored * fromColumn,
                        split != nullptr ? split + 2 * u.factored * fromColumn : nullptr, count,
                        multipliers, std::make_index_sequence<PanelWidth>{});
      if (withB) {
        applyPanelOfWidth(u.factored, &b_[u.firstRow + r], pivotB_.data(), nullptr, 1, multipliers,
                          std::make_index_sequence<PanelWidth>{});
      }
    }
  }

  // Overlap the next panel: its columns have all their updates, so the calling thread factors
  // it (step 1) while the other threads update the columns right of it and b. The two never
  // touch the same entry: step 1 reads and writes only its panel's columns and records its row
  // exchanges for the columns right of it, which the next panel's exchange makes before it
  // reads them. Returns the next panel's factored columns.
  std::size_t overlapNextPanel(const PanelUpdate& u, const double* split, std::size_t nextWidth,
                               bool parallel, std::atomic<int>& faults) {
    std::size_t nextFactored = 0;
    const auto factorNext = [&] {
      installFloatingPointEnvironment();
      nextFactored = factorPanel(u.trailing, nextWidth);
      faults.fetch_or(std::fetestexcept(kArithmeticFault), std::memory_order_relaxed);
    };
    const std::size_t rest = u.columns - nextWidth;
    const auto updateRest = [&](std::size_t begin, std::size_t end) {
      installFloatingPointEnvironment();
      updateRows(u, split, nextWidth, rest, true, begin, end);
      faults.fetch_or(std::fetestexcept(kArithmeticFault), std::memory_order_relaxed);
    };
    if (parallel) {
      team_.forEachChunkBeside(factorNext, u.rows, 4, updateRest);
    } else {
      updateRest(0, u.rows);
      factorNext();
    }
    return nextFactored;
  }

  // Runs body(begin, end) over 0..count, in chunks of `grain` on the team when `parallel`.
  // Each chunk installs the floating-point environment first (it clears the flags, so that
  // each chunk reports only its own) and reports its thread's flags after it.
  template <class Body>
  void forEachChunk(bool parallel, std::size_t count, std::size_t grain, std::atomic<int>& faults,
                    const Body& body) {
    const auto chunk = [&](std::size_t begin, std::size_t end) {
      installFloatingPointEnvironment();
      body(begin, end);
      faults.fetch_or(std::fetestexcept(kArithmeticFault), std::memory_order_relaxed);
    };
    if (!parallel) {
      chunk(0, count);
      return;
    }
    team_.forEachChunk(count, grain, chunk);
  }

  ExtendedMatrix& a_;
  ExtendedArray& b_;
  const std::size_t n_;
  WorkerTeam& team_;
  // Step 1's copy of the panel, and its row exchanges: exchanges_[i] is the row (counted from
  // the panel's first) that column first + i exchanged with.
  std::vector<Extended> panel_;
  std::array<std::size_t, PanelWidth> exchanges_{};
  std::size_t exchangeCount_ = 0;
  // Step 2's pivot rows right of the panel, for step 3: W entries per column, column after
  // column, so that step 3 reads them with unit stride.
  std::vector<Extended> packed_;
  // The same entries split into pairs of doubles (splitExactly), when every one of them splits.
  std::vector<double> split_;
  std::array<Extended, PanelWidth> reciprocals_{};
  std::array<Extended, PanelWidth> pivotB_{};
  int faults_ = 0;
};

}  // namespace

std::uint64_t eliminationWorkspaceBytes(std::int64_t n) {
  if (n < 0) {
    return 0;
  }
  // Eliminator's panel_ and packed_ (extended) and split_ (two doubles per entry), each
  // PanelWidth entries per column; n is below 2^31, so nothing overflows.
  const auto columns = static_cast<std::uint64_t>(n) + 1;
  return columns * PanelWidth * (2 * sizeof(Extended) + 2 * sizeof(double));
}

EliminationResult eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n,
                            EliminationMonitor& monitor, int workers) {
  if (n < 1) {
    return EliminationResult::Eliminated;
  }
  const ExtendedEnvironment environment;
  // Made after the environment is installed, which the helpers inherit.
  WorkerTeam team(workers);
  Eliminator eliminator(a, b, static_cast<std::size_t>(n), team);
  return eliminator.run(monitor);
}

bool eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n, int workers) {
  EliminationMonitor monitor;
  return eliminate(a, b, n, monitor, workers) == EliminationResult::Eliminated;
}

void backSubstitute(const ExtendedMatrix& a, const ExtendedArray& b, ExtendedArray& x,
                    std::int32_t n) {
  const auto size = static_cast<std::size_t>(n < 0 ? 0 : n);
  const ExtendedEnvironment environment;
  for (std::size_t i = size; i >= 1; --i) {
    const Extended* const row = a[i];
    // An x87 register holds exactly the extended format, so keeping X[i] in a local until its
    // last subtraction gives the same bits as storing it after every step.
    Extended sum = b[i];
    for (std::size_t j = i + 1; j <= size; ++j) {
      sum = sum - row[j] * x[j];
    }
    x[i] = sum;
  }
  throwOnArithmeticFault(0);
}

}  // namespace gauss
