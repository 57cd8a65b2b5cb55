#include "solving/elimination.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "solving/elimination_panel.h"
#include "solving/elimination_plan.h"
#include "solving/errors.h"
#include "solving/extended.h"
#include "solving/panel_kernel.h"
#include "solving/worker_team.h"

// The columns are taken in panels of WidePanelWidth, as a blocked LU takes them. One panel's
// step, with the panel at columns f..f+w-1, the next panel's w' columns after it, and rows and
// columns before f finished and never read again:
//
//                f         f+w        f+w+w'          n       b
//             +---------+----------+-----------------+    +----+
//   pivot     |   A11   |   A12    |       A13       |    | b1 |   rows f..f+w-1
//   rows      |         |          |                 |    |    |
//             +---------+----------+-----------------+    +----+
//   rows      |   A21   |   A22    |       A23       |    | b2 |   rows f+w..n
//   below     |         |          |                 |    |    |
//             +---------+----------+-----------------+    +----+
//
//   1. factor            [A11; A21]: the plain order on the panel's columns alone; A11 holds
//                        the pivots and the normalised pivot rows, A21 the multipliers; the
//                        row exchanges are recorded (elimination_panel.h).
//   2. finishPivotRows   A12, A13, and b1 (finishB1): the recorded exchanges, then each pivot
//                        row minus the updates of the pivot rows above it, normalised by its f;
//                        packed for 3.
//   3. updateBelow       A22 -= A21 * A12, A23 -= A21 * A13, b2 -= A21 * b1.
//
// A22 is then the next panel's [A11; A21], and A23's columns are its A12 and A13. b is one
// more column of A13 whose pivot-row entries are b[i].
//
// Why this order gives the plain order's bits. In the plain order an entry a[l][m] receives the
// updates of columns 1, 2, ... in ascending order, each "product, then difference", and the
// updates of one column to different entries are independent. Step 1's pivot search of a
// column sees exactly the values the plain order sees, because every update of the columns
// before has reached the panel. Steps 2 and 3 give each entry the panel's updates in ascending
// column order, each product rounded and then subtracted: a row's block of columns takes the
// first sub-panel's updates, then the second's, and so on. A row exchange moves the whole rows
// from the panel's first column on: the trailing entries that still wait for the panel's
// updates move with their row (step 2 makes the exchange just before it reads them), and so do
// the multipliers already used in the panel, which the plain order leaves in place: the upper
// triangle and b are the plain order's, the multipliers below the diagonal are not kept in its
// rows. Entries left of the panel are never read again, so they are not moved.
//
// Steps 2 and 3 of a panel run as one loop on a WorkerTeam, in chunks that go to whichever
// thread is free (PanelChunks): first A12 and A22 (the threads that A12 leaves over start on
// A13), then the calling thread, which takes its share of those, factors A22 as the next panel
// while the others finish A13 and update A23; A23 goes by rows, each thread's own rows first
// (OwnedLists). A chunk that needs another one's entries waits for it at a Gate. Threads change
// where an operation runs and when, never which operations an entry receives or their order.
//
// When column k of a panel has no pivot, the plain order has done every update of the columns
// before k and tested them for overflow; so steps 2 and 3 are finished for the panel's columns
// before k (within the panel, too: the factored columns of k's sub-panel still reach the panel's
// columns right of it), and an overflow among them is reported instead of "keine Lösung!".
//
// Overflow is detected through the sticky fault flags (kArithmeticFault), never trapped; both
// mean the overflow error. Each thread has its own flags, so each reports its own after its
// share.

namespace gauss {

const Extended PivotThreshold = 0x1.b7cdfd9d7bdbab7ep-34L;

namespace {

// Throws OverflowError when `faults` (flags reported by other threads) or this thread's flags
// hold an arithmetic fault.
void throwOnArithmeticFault(int faults) {
  if ((faults | raisedArithmeticFaults()) != 0) {
    throw OverflowError();
  }
}

// A count of finished chunks that later chunks wait for, on a cache line of its own, and
// whether the pivot-row entries those chunks packed all split into exact double pairs.
struct alignas(64) Gate {
  std::atomic<std::uint32_t> done{0};
  std::atomic<bool> inexact{false};
};
constexpr std::size_t A12FinishedGate = 0;
constexpr std::size_t A22UpdatedGate = 1;
constexpr std::size_t FirstA13BlockGate = 2;  // then one per block of A13

std::size_t gateCount(std::size_t n) {
  return FirstA13BlockGate + n / ColumnsPerBlock + 1;
}

class Eliminator {
 public:
  Eliminator(ExtendedMatrix& a, ExtendedArray& b, std::size_t n, WorkerTeam& team,
             const EliminationSchedule& schedule)
      : a_(a),
        b_(b),
        n_(n),
        team_(team),
        schedule_(schedule),
        factorisation_(n),
        packed_((n + 1) * WidePanelWidth),
        split_(2 * (n + 1) * WidePanelWidth),
        gates_(gateCount(n)),
        tiles_(static_cast<std::size_t>(team.size())) {}

  // What the constructor allocates for n equations: the panel's copy, packed_ (extended) and
  // split_ (two doubles per entry), each WidePanelWidth entries per column, and the gates; n is
  // below 2^31, so nothing overflows.
  static std::uint64_t workspaceBytes(std::size_t n) {
    const std::uint64_t columns = n + 1;
    return PanelFactorisation::workspaceBytes(n) +
           columns * WidePanelWidth * (sizeof(Extended) + 2 * sizeof(double)) +
           gateCount(n) * sizeof(Gate);
  }

  // Under the extended environment, with its flags clear.
  EliminationResult run(EliminationMonitor& monitor) {
    // The factored columns of the panel at `first`. Each panel after the first is factored
    // while the panel before it still updates the columns right of both, so that its serial
    // work costs no time on a machine with cores to spare.
    std::size_t factored =
        factorisation_.factor(a_, n_, 1, std::min(WidePanelWidth, n_), pivots_[applied_]);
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
      applied_ ^= 1;
    }
    return EliminationResult::Eliminated;
  }

 private:
  // Steps 2 and 3 for the panel's first `factored` columns, on the columns from `trailing` on
  // and on b. The panel's own columns have had these updates in step 1.
  //
  // With `nextWidth` > 0, A12 is columns trailing..trailing+nextWidth-1: it is finished and
  // A22 updated first, and A22 is then factored as the next panel (step 1, on the calling
  // thread) while the other threads work on A13 and A23; returns its factored columns. The two
  // never touch the same entry: step 1 reads and writes only its panel's columns and records
  // its row exchanges for the columns right of it, which the next panel's steps make before
  // they read them.
  std::size_t updateRightOfPanel(std::size_t first, std::size_t factored, std::size_t trailing,
                                 std::size_t nextWidth) {
    const PanelPivots& pivots = pivots_[applied_];
    exchangeB(pivots, first);
    if (factored == 0) {
      return 0;
    }
    finishB1(pivots, first, factored);
    const PanelUpdate update{.first = first,
                             .factored = factored,
                             .trailing = trailing,
                             .columns = n_ + 1 - trailing,
                             .firstRow = first + factored,
                             .rows = n_ + 1 - first - factored};
    const bool parallel =
        team_.size() > 1 &&
        update.columns * (update.rows + factored) * factored >= schedule_.parallelUpdates;
    const PanelChunks chunks = planChunks(update, nextWidth, tiles_.owners());
    for (std::size_t owner = 0; owner < chunks.owners; ++owner) {
      tiles_.reset(owner, static_cast<std::uint32_t>(chunks.ownedTiles(owner) * chunks.blocks));
    }
    for (std::size_t g = 0; g < FirstA13BlockGate + chunks.blocks; ++g) {
      gates_[g].done.store(0, std::memory_order_relaxed);
      gates_[g].inexact.store(false, std::memory_order_relaxed);
    }
    // The calling thread's flags from step 1, before the chunks add theirs.
    faults_ |= raisedArithmeticFaults();
    std::atomic<int> faults{0};
    std::size_t nextFactored = 0;
    // On the calling thread, under the environment eliminate() installed.
    const auto factorNext = [&] {
      if (nextWidth == 0) {
        return;
      }
      waitForCount(gates_[A22UpdatedGate].done, static_cast<std::uint32_t>(chunks.updateA22));
      nextFactored = factorisation_.factor(a_, n_, trailing, nextWidth, pivots_[applied_ ^ 1]);
      faults.fetch_or(raisedArithmeticFaults(), std::memory_order_relaxed);
    };
    // Each run of chunks reports its thread's flags after it.
    const auto runChunks = [&](std::size_t begin, std::size_t end) {
      beginExtendedShare();
      for (std::size_t chunk = begin; chunk < end; ++chunk) {
        runChunk(update, pivots, chunks, chunks.locate(chunk));
      }
      if (const int raised = raisedArithmeticFaults(); raised != 0) {
        faults.fetch_or(raised, std::memory_order_relaxed);
      }
    };
    if (parallel) {
      // The caller takes its share of the chunks before A23 before it factors the next panel:
      // it would only wait for them, and a wait long enough to sleep adds a wake-up (hundreds
      // of microseconds on a busy machine) to every panel's critical path.
      team_.forEachChunkBeside(factorNext, chunks.total(), 1, runChunks,
                               chunks.finishA12 + chunks.finishA13Early + chunks.updateA22);
    } else {
      runChunks(0, chunks.total());
      factorNext();
    }
    faults_ |= faults.load();
    return nextFactored;
  }

  void runChunk(const PanelUpdate& u, const PanelPivots& pivots, const PanelChunks& chunks,
                PanelChunks::Place place) {
    switch (place.phase) {
      case PanelChunks::Phase::FinishA12: {
        const std::size_t begin = place.index * NextPackColumns;
        finishPivotRows(u, pivots, begin, std::min(begin + NextPackColumns, chunks.nextWidth),
                        gates_[A12FinishedGate]);
        return;
      }
      case PanelChunks::Phase::UpdateA22: {
        const double* const split = waitForPacked(chunks.finishA12, gates_[A12FinishedGate]);
        const std::size_t begin = place.index * NextRowsPerChunk;
        updateBelow(u, split, 0, chunks.nextWidth, false, begin,
                    std::min(begin + NextRowsPerChunk, u.rows));
        countFinished(gates_[A22UpdatedGate]);
        return;
      }
      case PanelChunks::Phase::FinishA13: {
        const std::size_t begin = chunks.nextWidth + place.index * PackColumns;
        finishPivotRows(u, pivots, begin, std::min(begin + PackColumns, u.columns),
                        gates_[FirstA13BlockGate + place.index / PacksPerBlock]);
        return;
      }
      case PanelChunks::Phase::UpdateA23:
        tiles_.take(WorkerTeam::threadIndex(), [&](std::size_t owner, std::uint32_t item) {
          const auto [block, tile] = chunks.ownedTile(owner, item);
          updateA23Tile(u, chunks, block, tile);
        });
        return;
    }
  }

  // A23 -= A21 * A13 on a tile, once its block of A13 is finished; b2 with the first block.
  void updateA23Tile(const PanelUpdate& u, const PanelChunks& chunks, std::size_t block,
                     std::size_t tile) {
    const std::size_t packs = std::min(PacksPerBlock, chunks.finishA13 - block * PacksPerBlock);
    const double* const split = waitForPacked(packs, gates_[FirstA13BlockGate + block]);
    const std::size_t from = chunks.nextWidth + block * ColumnsPerBlock;
    const std::size_t begin = tile * RowsPerChunk;
    updateBelow(u, split, from, std::min(ColumnsPerBlock, u.columns - from), block == 0, begin,
                std::min(begin + RowsPerChunk, u.rows));
  }

  // Counts a chunk finished for those that wait at `gate`; its writes happen before their reads.
  static void countFinished(Gate& gate) {
    gate.done.fetch_add(1, std::memory_order_release);
    gate.done.notify_all();
  }

  // Waits until `chunks` finishing chunks have counted at `gate`; returns the split pivot rows
  // when all of their entries split exactly, else nullptr (the kernel then reads the extended
  // ones, with the same values).
  const double* waitForPacked(std::size_t chunks, const Gate& gate) const {
    waitForCount(gate.done, static_cast<std::uint32_t>(chunks));
    return gate.inexact.load(std::memory_order_relaxed) ? nullptr : split_.data();
  }

  // The panel's row exchanges on b, in their order. b is read by no one before b1 below, so it
  // needs no deferring.
  void exchangeB(const PanelPivots& pivots, std::size_t first) {
    for (std::size_t i = 0; i < pivots.count; ++i) {
      std::swap(b_[first + i], b_[first + pivots.exchanges[i]]);
    }
  }

  // b1, a handful of operations done before the threads start: pivot row r first receives the
  // updates of the pivot rows above it in the panel, in ascending column order, then is
  // normalised by its f, as the plain order does when it reaches column first + r.
  void finishB1(const PanelPivots& pivots, std::size_t first, std::size_t factored) {
    for (std::size_t r = 0; r < factored; ++r) {
      const Extended* const row = a_[first + r];
      Extended x = b_[first + r];
      for (std::size_t j = 0; j < r; ++j) {
        x = x - pivotB_[j] * row[first + j];
      }
      x = pivots.reciprocals[r] * x;
      b_[first + r] = x;
      pivotB_[r] = x;
    }
  }

  // The panel's row exchanges, in their order, on columns begin..end-1.
  void exchangeRows(const PanelPivots& pivots, std::size_t first, std::size_t begin,
                    std::size_t end) {
    for (std::size_t i = 0; i < pivots.count; ++i) {
      if (pivots.exchanges[i] > i) {
        swapEntries(a_[first + i] + begin, a_[first + pivots.exchanges[i]] + begin, end - begin);
      }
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

  // Step 2 on trailing columns begin..end-1 (of A12 or A13), then counts it finished at
  // `gate`. Pivot row r needs the rows above it at the same column, so a chunk takes all of
  // them on its columns: first the panel's deferred row exchanges there (nothing has read
  // those columns since step 1 recorded them), then the same operations as finishB1 on each
  // column, sub-panel by sub-panel. The finished entries are packed for step 3, as extended
  // values and split into exact double pairs; the gate learns whether every entry split.
  void finishPivotRows(const PanelUpdate& u, const PanelPivots& pivots, std::size_t begin,
                       std::size_t end, Gate& gate) {
    exchangeRows(pivots, u.first, u.trailing + begin, u.trailing + end);
    bool allExact = true;
    for (std::size_t sub = 0; sub < u.factored; sub += PanelWidth) {
      const std::size_t w = std::min(PanelWidth, u.factored - sub);
      // The sub-panel's own pivot rows, each after the rows above it in the sub-panel. Row by
      // row, so that the columns' chains of dependent operations, independent of each other,
      // overlap in the core instead of running one after the other.
      bool exact = true;
      for (std::size_t r = sub; r < sub + w; ++r) {
        Extended* const row = a_[u.first + r];
        const Extended reciprocal = pivots.reciprocals[r];
        for (std::size_t c = begin; c < end; ++c) {
          const std::size_t column = packedIndex(u, c, sub);
          Extended x = row[u.trailing + c];
          for (std::size_t j = 0; j < r - sub; ++j) {
            x = x - row[u.first + sub + j] * packed_[column + j];
          }
          x = reciprocal * x;
          row[u.trailing + c] = x;
          packed_[column + r - sub] = x;
          exact = splitExactly(x, &split_[2 * (column + r - sub)]) && exact;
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
      gate.inexact.store(true, std::memory_order_relaxed);
    }
    countFinished(gate);
  }

  // Step 3 on rows begin..end-1 of the rows below (counted from firstRow), once their columns'
  // pivot rows are finished: every entry of `count` trailing columns from `fromColumn` on (and
  // b2 with `withB`) receives the panel's updates in ascending column order. Rows are
  // independent of each other, so any thread may take any of them. The sub-panels' updates
  // reach a block of columns of each row one after the other, so that an entry receives them
  // in ascending column order while the block stays in the core's nearest cache and the packed
  // block of the pivot rows in the next.
  void updateBelow(const PanelUpdate& u, const double* split, std::size_t fromColumn,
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

  ExtendedMatrix& a_;
  ExtendedArray& b_;
  const std::size_t n_;
  WorkerTeam& team_;
  const EliminationSchedule schedule_;
  PanelFactorisation factorisation_;
  // The pivots of the panel whose steps 2 and 3 run (pivots_[applied_]) and of the next one.
  std::array<PanelPivots, 2> pivots_{};
  std::size_t applied_ = 0;
  // The finished pivot rows of A12 and A13, for step 3 (packedIndex).
  std::vector<Extended> packed_;
  // The same entries split into pairs of doubles (splitExactly), used for a group of columns
  // when every one of its entries split.
  std::vector<double> split_;
  std::vector<Gate> gates_;
  OwnedLists tiles_;
  // b1, finished.
  std::array<Extended, WidePanelWidth> pivotB_{};
  int faults_ = 0;
};

}  // namespace

std::uint64_t eliminationWorkspaceBytes(std::int64_t n) {
  if (n < 0) {
    return 0;
  }
  return Eliminator::workspaceBytes(static_cast<std::size_t>(n));
}

int workersWorthStarting(std::int32_t n) {
  // Each panel's hand-over to the team costs tens of microseconds on a busy machine, and a
  // helper about 40 us to start and stop. Measured on 15 cores with other builds running: up to
  // N = 100 (0.6 ms on one core) one thread is fastest and two already lose; at N = 130 four to
  // six threads take 0.8 of one thread's time, at 150 six to eight 0.65, at 200 all 15 half.
  return std::max((n - 100) / 6, 1);
}

EliminationResult eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n,
                            EliminationMonitor& monitor, WorkerTeam& team,
                            const EliminationSchedule& schedule) {
  if (n < 1) {
    return EliminationResult::Eliminated;
  }
  const ExtendedEnvironment environment;
  Eliminator eliminator(a, b, static_cast<std::size_t>(n), team, schedule);
  return eliminator.run(monitor);
}

EliminationResult eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n,
                            EliminationMonitor& monitor, int workers) {
  if (n < 1) {
    return EliminationResult::Eliminated;
  }
  const ExtendedEnvironment environment;
  // Made after the environment is installed, which the helpers inherit.
  WorkerTeam team(std::min(workers, workersWorthStarting(n)));
  Eliminator eliminator(a, b, static_cast<std::size_t>(n), team, EliminationSchedule{});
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
