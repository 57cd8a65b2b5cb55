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
#include "solving/panel_kernel.h"
#include "solving/worker_team.h"

// Why a panel order gives the plain order's bits. In the plain order an entry a[l][m] receives
// the updates of columns 1, 2, ... in ascending order, each "product, then difference", and the
// updates of one column to different entries are independent. So the columns can be taken in
// panels (of WidePanelWidth), as a blocked LU takes them:
//
//   1. Factor the panel: the plain algorithm on the panel's columns alone, all rows below. The
//      pivot search of a column sees exactly the values the plain order sees, because every
//      update of the columns before has reached the panel. A row exchange moves the whole rows
//      from the panel's first column on: the multipliers a[l][j] already used in the panel and
//      the trailing entries that still wait for the panel's updates move with their row (the
//      trailing part just before step 2 reads it). Entries left of the panel are never read
//      again, so they are not moved, as in the plain order. Within the panel the same three
//      steps run once more on sub-panels of PanelWidth columns (factorPanel).
//   2. The panel's pivot rows, right of the panel and in b: each pivot row first receives its
//      pending updates from the pivot rows above it in the panel, then is normalised by its f,
//      as in the plain order. These rows are also packed, column by column, for step 3.
//   3. Every trailing entry below receives the panel's updates in ascending column order,
//      each product rounded and then subtracted, as in the plain order: a row's block of
//      columns takes the first sub-panel's updates, then the second's, and so on.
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
// before k (within the panel, too: the factored columns of k's sub-panel still reach the panel's
// columns right of it), and an overflow among them is reported instead of "keine Lösung!".
//
// Overflow is detected through the sticky status flags, never trapped: every value read from
// text is finite and every divisor is at least PivotThreshold in magnitude, so an overflow is
// the only way an infinity (and, from it, an invalid operation) can arise; both flags mean the
// overflow error. Each thread has its own flags, so each reports its own after its share.

namespace gauss {

const Extended PivotThreshold = 0x1.b7cdfd9d7bdbab7ep-34L;

namespace {

constexpr int kArithmeticFault = FE_OVERFLOW | FE_INVALID;

// A panel of four sub-panels: its updates reach each trailing row in one pass, and the threads
// meet three times per 24 columns. Its serial factorisation, about rows * 24^2 / 2 updates,
// still hides behind the trailing update of the panel before on a machine of 16 cores
// down to about 200 trailing columns.
constexpr std::size_t WidePanelWidth = 4 * PanelWidth;

// Below this many updates a step runs on one thread: waking the others would cost more.
constexpr std::size_t ParallelUpdates = 1 << 16;

// The trailing update's chunk of rows, and the columns of a row it updates at a time: a block
// of a row (4 KB) in the first-level cache, the block of packed pivot rows (up to 24 * 256 *
// 16 bytes) in the second.
constexpr std::size_t RowsPerChunk = 4;
constexpr std::size_t ColumnsPerBlock = 256;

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
        panel_((n + 1) * WidePanelWidth),
        packed_((n + 1) * WidePanelWidth),
        split_(2 * (n + 1) * WidePanelWidth) {}

  // Under the extended environment, with its flags clear.
  EliminationResult run(EliminationMonitor& monitor) {
    // The factored columns of the panel at `first`. Each panel after the first is factored
    // while the panel before it still updates the columns right of both (overlapNextPanel), so
    // that its serial work costs no time on a machine with cores to spare.
    std::size_t factored = factorPanel(1, std::min(WidePanelWidth, n_));
    for (std::size_t first = 1; first <= n_; first += WidePanelWidth) {
      if (monitor.cancelled.load(std::memory_order_relaxed)) {
        return EliminationResult::Cancelled;
      }
      const std::size_t width = std::min(WidePanelWidth, n_ - first + 1);
      const std::size_t next = first + width;
      const std::size_t nextWidth =
          factored == width && next <= n_ ? std::min(WidePanelWidth, n_ - next + 1) : 0;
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
  // Where a panel's updates go: the `factored` columns from `first` on, applied to the
  // `columns` trailing columns from `trailing` on (b apart) and to the `rows` rows from
  // `firstRow` on; the packed pivot rows of sub-panel s start at PanelWidth * s * columns.
  struct PanelUpdate {
    std::size_t first, factored, trailing, columns, firstRow, rows;
  };

  // Step 1 on columns first..first+width-1 (width <= WidePanelWidth), on the calling thread.
  // Returns the number of columns factored: width, or the offset of the first column whose
  // pivot failed; in that case every entry of the panel has received the updates of the columns
  // before it, as the plain order has when it meets the failing pivot.
  //
  // The panel is copied into a block of its own, width entries per row, so that the pivot
  // searches and updates run through contiguous memory instead of touching one cache line in
  // every row of the matrix for every column. Within it the same blocked order runs once more
  // on six-wide sub-panels: each is factored column by column on its own columns, then its
  // pivot rows are finished on the panel's columns right of it and the rows below receive its
  // updates there through the register kernel, in ascending column order per entry. Row
  // exchanges move whole panel rows; the same exchanges of the columns right of the panel and
  // of b are recorded in `exchanges_` and made in steps 2 and 3, before those columns are
  // read; nothing in between reads them.
  std::size_t factorPanel(std::size_t first, std::size_t width) {
    const std::size_t rows = n_ + 1 - first;
    const auto row = [&](std::size_t r) { return panel_.data() + r * width; };
    for (std::size_t r = 0; r < rows; ++r) {
      std::copy_n(a_[first + r] + first, width, row(r));
    }
    exchangeCount_ = 0;
    std::size_t factored = 0;
    for (std::size_t sub = 0; sub < width && factored == sub; sub += PanelWidth) {
      const std::size_t subEnd = std::min(sub + PanelWidth, width);
      factored = factorSubPanel(row, rows, width, sub, subEnd);
      updatePanelRightOfSubPanel(row, rows, width, sub, factored, subEnd);
    }
    for (std::size_t r = 0; r < rows; ++r) {
      std::copy_n(row(r), width, a_[first + r] + first);
    }
    return factored;
  }

  // The plain algorithm on panel columns sub..subEnd-1 alone; returns the columns factored up
  // to the first failing pivot (as an offset in the panel).
  template <class Row>
  std::size_t factorSubPanel(const Row& row, std::size_t rows, std::size_t width, std::size_t sub,
                             std::size_t subEnd) {
    for (std::size_t i = sub; i < subEnd; ++i) {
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
        return i;
      }
      const Extended f = 1.0L / pivotRow[i];
      reciprocals_[i] = f;
      for (std::size_t k = i + 1; k < subEnd; ++k) {
        pivotRow[k] = f * pivotRow[k];
      }
      for (std::size_t l = i + 1; l < rows; ++l) {
        Extended* const lower = row(l);
        const Extended multiplier = lower[i];
        for (std::size_t m = i + 1; m < subEnd; ++m) {
          lower[m] = lower[m] - multiplier * pivotRow[m];
        }
      }
    }
    return subEnd;
  }

  // The updates of the sub-panel's factored columns sub..factored-1 to the panel's columns
  // from subEnd on: its pivot rows first, each after the pivot rows above it and then
  // normalised, then the rows below, each entry through the register kernel in ascending column
  // order.
  template <class Row>
  void updatePanelRightOfSubPanel(const Row& row, std::size_t rows, std::size_t width,
                                  std::size_t sub, std::size_t factored, std::size_t subEnd) {
    const std::size_t count = width - subEnd;
    const std::size_t w = factored - sub;
    if (count == 0 || w == 0) {
      return;
    }
    bool exact = true;
    for (std::size_t c = 0; c < count; ++c) {
      const std::size_t m = subEnd + c;
      for (std::size_t r = sub; r < factored; ++r) {
        Extended* const pivotRow = row(r);
        Extended x = pivotRow[m];
        for (std::size_t j = sub; j < r; ++j) {
          x = x - pivotRow[j] * row(j)[m];
        }
        x = reciprocals_[r] * x;
        pivotRow[m] = x;
        subPacked_[w * c + (r - sub)] = x;
        exact = splitExactly(x, &subSplit_[2 * (w * c + (r - sub))]) && exact;
      }
    }
    const double* const split = exact ? subSplit_.data() : nullptr;
    for (std::size_t l = factored; l < rows; ++l) {
      Extended* const lower = row(l);
      applyPanelOfWidth(w, lower + subEnd, subPacked_.data(), split, count, lower + sub,
                        std::make_index_sequence<PanelWidth>{});
    }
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

  // Where pivot row r's entry of trailing column c is packed: sub-panel by sub-panel, each
  // column after column with its sub-panel's width, so that the kernel reads it with unit
  // stride.
  static std::size_t packedIndex(const PanelUpdate& u, std::size_t c, std::size_t r) {
    const std::size_t sub = r - r % PanelWidth;
    const std::size_t w = std::min(PanelWidth, u.factored - sub);
    return sub * u.columns + w * c + (r - sub);
  }

  // Finish and pack the pivot rows (step 2), a chunk of columns at a time, because pivot row r
  // needs the rows above it at the same column: first the panel's deferred row exchanges on the
  // chunk's columns (nothing has read them since step 1 recorded them), then the same
  // operations as finishPivotRowsOfB on each column, sub-panel by sub-panel. The finished
  // entries are packed for the trailing update, as extended values and split into exact double
  // pairs; returns whether every entry split.
  bool finishAndPackPivotRows(const PanelUpdate& u, bool parallel, std::atomic<int>& faults) {
    std::atomic<bool> splitExact{true};
    forEachChunk(parallel, u.columns, 16, faults, [&](std::size_t begin, std::size_t end) {
      exchangeRows(u.first, u.trailing + begin, u.trailing + end);
      bool allExact = true;
      for (std::size_t sub = 0; sub < u.factored; sub += PanelWidth) {
        const std::size_t w = std::min(PanelWidth, u.factored - sub);
        // The sub-panel's own pivot rows, each after the rows above it in the sub-panel.
        bool exact = true;
        for (std::size_t c = begin; c < end; ++c) {
          const std::size_t m = u.trailing + c;
          for (std::size_t r = sub; r < sub + w; ++r) {
            Extended* const row = a_[u.first + r];
            Extended x = row[m];
            for (std::size_t j = sub; j < r; ++j) {
              x = x - row[u.first + j] * packed_[packedIndex(u, c, j)];
            }
            x = reciprocals_[r] * x;
            row[m] = x;
            const std::size_t at = packedIndex(u, c, r);
            packed_[at] = x;
            exact = splitExactly(x, &split_[2 * at]) && exact;
          }
        }
        allExact = allExact && exact;
        // Their updates to the pivot rows of the later sub-panels, through the register kernel:
        // those rows take the sub-panels in ascending order, so their entries receive the
        // updates in ascending column order.
        const std::size_t at = sub * u.columns + w * begin;
        for (std::size_t r = sub + w; r < u.factored; ++r) {
          Extended* const row = a_[u.first + r];
          applyPanelOfWidth(w, row + u.trailing + begin, packed_.data() + at,
                            exact ? split_.data() + 2 * at : nullptr, end - begin,
                            row + u.first + sub, std::make_index_sequence<PanelWidth>{});
        }
      }
      if (!allExact) {
        splitExact.store(false, std::memory_order_relaxed);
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
    forEachChunk(parallel, u.rows, RowsPerChunk, faults, [&](std::size_t begin, std::size_t end) {
      updateRows(u, split, fromColumn, count, withB, begin, end);
    });
  }

  // The sub-panels' updates reach a block of columns of each row one after the other, so that
  // an entry receives them in ascending column order while the block stays in the core's
  // nearest cache and the packed block of the pivot rows in the next.
  void updateRows(const PanelUpdate& u, const double* split, std::size_t fromColumn,
                  std::size_t count, bool withB, std::size_t begin, std::size_t end) {
    for (std::size_t block = 0; block < count; block += ColumnsPerBlock) {
      const std::size_t from = fromColumn + block;
      const std::size_t blockCount = std::min(ColumnsPerBlock, count - block);
      for (std::size_t r = begin; r < end; ++r) {
        Extended* const row = a_[u.firstRow + r];
        for (std::size_t sub = 0; sub < u.factored; sub += PanelWidth) {
          const std::size_t w = std::min(PanelWidth, u.factored - sub);
          const std::size_t at = sub * u.columns + w * from;
          applyPanelOfWidth(w, row + u.trailing + from, packed_.data() + at,
                            split != nullptr ? split + 2 * at : nullptr, blockCount,
                            row + u.first + sub, std::make_index_sequence<PanelWidth>{});
        }
      }
    }
    if (withB) {
      for (std::size_t r = begin; r < end; ++r) {
        const Extended* const row = a_[u.firstRow + r];
        for (std::size_t sub = 0; sub < u.factored; sub += PanelWidth) {
          const std::size_t w = std::min(PanelWidth, u.factored - sub);
          applyPanelOfWidth(w, &b_[u.firstRow + r], pivotB_.data() + sub, nullptr, 1,
                            row + u.first + sub, std::make_index_sequence<PanelWidth>{});
        }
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
      team_.forEachChunkBeside(factorNext, u.rows, RowsPerChunk, updateRest);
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
  std::array<std::size_t, WidePanelWidth> exchanges_{};
  std::size_t exchangeCount_ = 0;
  // A sub-panel's pivot rows right of it within the panel, packed for the register kernel.
  std::array<Extended, PanelWidth * WidePanelWidth> subPacked_{};
  std::array<double, 2 * PanelWidth * WidePanelWidth> subSplit_{};
  // Step 2's pivot rows right of the panel, for step 3 (packedIndex).
  std::vector<Extended> packed_;
  // The same entries split into pairs of doubles (splitExactly), when every one of them splits.
  std::vector<double> split_;
  std::array<Extended, WidePanelWidth> reciprocals_{};
  std::array<Extended, WidePanelWidth> pivotB_{};
  int faults_ = 0;
};

}  // namespace

std::uint64_t eliminationWorkspaceBytes(std::int64_t n) {
  if (n < 0) {
    return 0;
  }
  // Eliminator's panel_ and packed_ (extended) and split_ (two doubles per entry), each
  // WidePanelWidth entries per column; n is below 2^31, so nothing overflows.
  const auto columns = static_cast<std::uint64_t>(n) + 1;
  return columns * WidePanelWidth * (2 * sizeof(Extended) + 2 * sizeof(double));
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
