#include "solving/elimination.h"

#include <fpu_control.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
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
// Steps 2 and 3 of a panel run as one loop on a WorkerTeam, in chunks that go to whichever
// thread is free: first steps 2 and 3 on the next panel's columns (the threads that its step 2
// leaves over start on step 2 of the columns beyond), then the calling thread, which takes its
// share of those, factors the next panel (step 1) while the others do steps 2 and 3 on the
// columns beyond it (updateRightOfPanel); step 3 there goes by rows, each thread's own rows first
// (OwnedLists). A chunk that needs another one's entries waits for it. Threads change
// where an operation runs and when, never which operations an entry receives or their order.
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
// meet once per 24 columns. Its serial factorisation, about rows * 24^2 / 2 updates, still
// hides behind the trailing update of the panel before on 15 cores down to about 300 trailing
// columns (N = 1000: the last nine panels wait for it, 1 ms of about 40).
constexpr std::size_t WidePanelWidth = 4 * PanelWidth;

// Below this many updates a panel's steps 2 and 3 run on one thread: waking the others would
// cost more.
constexpr std::size_t ParallelUpdates = 1 << 16;

// The trailing update's chunk of rows, and the columns of a row it updates at a time: a block
// of a row (4 KB) in the first-level cache, the block of packed pivot rows (up to 24 * 256 *
// 16 bytes) in the second. A tile of the columns beyond the next panel is that many rows of one
// block, so that the tiles other threads take over when the loop runs dry take tens of
// microseconds, not a whole row's width each.
constexpr std::size_t RowsPerChunk = 4;
constexpr std::size_t ColumnsPerBlock = 256;

// The chunks on the way to the next panel's factorisation, which waits for them all: the
// pivot rows finished on its columns a few columns at a time, and its rows a few at a time
// (about ten microseconds each at N = 1000), so that they spread over every thread.
constexpr std::size_t NextPackColumns = 8;
constexpr std::size_t NextRowsPerChunk = 8;
// The pivot rows beyond the next panel: a block's chunks of columns are finished before the
// block's tiles, which the team hands out after them, so the tiles seldom wait.
constexpr std::size_t PackColumns = 16;
static_assert(ColumnsPerBlock % PackColumns == 0, "a chunk of pivot-row columns in one block");
constexpr std::size_t PacksPerBlock = ColumnsPerBlock / PackColumns;

// Throws OverflowError when `faults` (flags reported by other threads) or this thread's flags
// hold an arithmetic fault.
void throwOnArithmeticFault(int faults) {
  if ((faults | std::fetestexcept(kArithmeticFault)) != 0) {
    throw OverflowError();
  }
}

// Installs the extended environment on a thread that lacks it. The threads of a team are made
// under it and keep it, so this is a look at two control words per chunk, not the 200 ns of
// an installation; their flags were clear when they were made, so whatever they hold later was
// raised by this elimination.
void ensureExtendedEnvironment() {
  fpu_control_t controlWord = 0;
  _FPU_GETCW(controlWord);
  if ((controlWord & ~_FPU_RESERVED) !=
          ((_FPU_EXTENDED | _FPU_RC_NEAREST | kAllMasked) & ~_FPU_RESERVED) ||
      (_mm_getcsr() & ~0x3FU) != kSseAllMasked) {
    installFloatingPointEnvironment();
  }
}

// Exchanges two runs of entries as raw 16-byte blocks, which moves the same bits: the x87
// unit's 80-bit loads and stores are slow microcoded instructions, and an exchange needs no
// arithmetic (the pivot rows' exchanges took 2.5 times as long through them).
void swapEntries(Extended* a, Extended* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char held[sizeof(Extended)];
    std::memcpy(held, a + i, sizeof held);
    std::memcpy(a + i, b + i, sizeof held);
    std::memcpy(b + i, held, sizeof held);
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
        split_(2 * (n + 1) * WidePanelWidth),
        gates_(gateCount(n)),
        tiles_(static_cast<std::size_t>(team.size())) {}

  // What the constructor allocates for n equations: panel_ and packed_ (extended) and split_
  // (two doubles per entry), each WidePanelWidth entries per column, and the gates; n is below
  // 2^31, so nothing overflows.
  static std::uint64_t workspaceBytes(std::size_t n) {
    const std::uint64_t columns = n + 1;
    return columns * WidePanelWidth * (2 * sizeof(Extended) + 2 * sizeof(double)) +
           gateCount(n) * sizeof(Gate);
  }

  // Under the extended environment, with its flags clear.
  EliminationResult run(EliminationMonitor& monitor) {
    // The factored columns of the panel at `first`. Each panel after the first is factored
    // while the panel before it still updates the columns right of both, so that its serial
    // work costs no time on a machine with cores to spare.
    std::size_t factored = factorPanel(1, std::min(WidePanelWidth, n_), pivots_[applied_]);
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
  // Where a panel's updates go: the `factored` columns from `first` on, applied to the
  // `columns` trailing columns from `trailing` on (b apart) and to the `rows` rows from
  // `firstRow` on; the packed pivot rows of sub-panel s start at PanelWidth * s * columns.
  struct PanelUpdate {
    std::size_t first, factored, trailing, columns, firstRow, rows;
  };

  // What step 1 leaves for steps 2 and 3: the panel's row exchanges (exchanges[i] is the row,
  // counted from the panel's first, that column first + i exchanged with) and the reciprocals
  // of its pivots. Two of them, because the next panel is factored while the chunks of this one
  // still read its own.
  struct PanelPivots {
    std::array<std::size_t, WidePanelWidth> exchanges{};
    std::size_t count = 0;
    std::array<Extended, WidePanelWidth> reciprocals{};
  };

  // Step 1 on columns first..first+width-1 (width <= WidePanelWidth), on the calling thread,
  // recorded in `pivots`. Returns the number of columns factored: width, or the offset of the
  // first column whose pivot failed; in that case every entry of the panel has received the
  // updates of the columns before it, as the plain order has when it meets the failing pivot.
  //
  // The panel is copied into a block of its own, width entries per row, so that the pivot
  // searches and updates run through contiguous memory instead of touching one cache line in
  // every row of the matrix for every column. Within it the same blocked order runs once more
  // on six-wide sub-panels: each is factored column by column on its own columns, then its
  // pivot rows are finished on the panel's columns right of it and the rows below receive its
  // updates there through the register kernel, in ascending column order per entry. Row
  // exchanges move whole panel rows; the same exchanges of the columns right of the panel and
  // of b are recorded and made in steps 2 and 3, before those columns are read; nothing in
  // between reads them.
  std::size_t factorPanel(std::size_t first, std::size_t width, PanelPivots& pivots) {
    const std::size_t rows = n_ + 1 - first;
    const auto row = [&](std::size_t r) { return panel_.data() + r * width; };
    for (std::size_t r = 0; r < rows; ++r) {
      std::copy_n(a_[first + r] + first, width, row(r));
    }
    pivots.count = 0;
    std::size_t factored = 0;
    for (std::size_t sub = 0; sub < width && factored == sub; sub += PanelWidth) {
      const std::size_t subEnd = std::min(sub + PanelWidth, width);
      factored = factorSubPanel(row, rows, width, sub, subEnd, pivots);
      updatePanelRightOfSubPanel(row, rows, width, sub, factored, subEnd, pivots);
    }
    for (std::size_t r = 0; r < rows; ++r) {
      std::copy_n(row(r), width, a_[first + r] + first);
    }
    return factored;
  }

  // The pivot search of a column: the row, counted in the panel, of the largest magnitude. It
  // stays in a register; fabs is exact, so comparing with it is comparing with the entry of
  // that row. Strict: among equal magnitudes the upper row stays the pivot row.
  struct PivotSearch {
    std::size_t row = 0;
    Extended largest = 0;
    void consider(std::size_t r, Extended entry) {
      const Extended magnitude = std::fabs(entry);
      if (magnitude > largest) {
        largest = magnitude;
        row = r;
      }
    }
  };

  // The plain algorithm on panel columns sub..subEnd-1 alone; returns the columns factored up
  // to the first failing pivot (as an offset in the panel). Column by column, as the plain order
  // takes them, but a column's entries receive the updates of the sub-panel's columns before it
  // only when the column is reached: an entry is loaded and stored once per column instead of
  // once per update, with the pivot rows' entries of the column in registers. Every entry still
  // receives the same updates in ascending column order before anything reads it; at a failing
  // pivot the columns right of it receive theirs too, as the plain order has given them then.
  template <class Row>
  std::size_t factorSubPanel(const Row& row, std::size_t rows, std::size_t width, std::size_t sub,
                             std::size_t subEnd, PanelPivots& pivots) {
    for (std::size_t i = sub; i < subEnd; ++i) {
      const std::size_t p =
          updateColumn(row, rows, sub, i, i, std::make_index_sequence<PanelWidth>{}).row;
      Extended* const pivotRow = row(i);
      pivots.exchanges[pivots.count++] = p;
      if (p > i) {
        swapEntries(pivotRow, row(p), width);
      }
      if (std::fabs(pivotRow[i]) < PivotThreshold) {
        for (std::size_t m = i + 1; m < subEnd; ++m) {
          updateColumn(row, rows, sub, i, m, std::make_index_sequence<PanelWidth>{});
        }
        return i;
      }
      const Extended f = 1.0L / pivotRow[i];
      pivots.reciprocals[i] = f;
      for (std::size_t k = i + 1; k < subEnd; ++k) {
        finishPivotEntry(row, sub, i, k, f);
      }
    }
    return subEnd;
  }

  // Entry m of the panel's pivot row r: the updates of the sub-panel's pivot rows above it, in
  // ascending column order, then normalised, as the plain order gives it at column r; returns
  // the entry written.
  template <class Row>
  static Extended finishPivotEntry(const Row& row, std::size_t sub, std::size_t r, std::size_t m,
                                   Extended reciprocal) {
    Extended* const pivotRow = row(r);
    Extended x = pivotRow[m];
    for (std::size_t j = sub; j < r; ++j) {
      x = x - pivotRow[j] * row(j)[m];
    }
    x = reciprocal * x;
    pivotRow[m] = x;
    return x;
  }

  // Column m of the rows from `from` on receives the updates of the sub-panel's columns
  // sub..from-1, with those pivot rows' entries of column m held in registers; returns the pivot
  // search among the entries just written (column `from`'s search when m == from).
  template <class Row, std::size_t... K>
  static PivotSearch updateColumn(const Row& row, std::size_t rows, std::size_t sub,
                                  std::size_t from, std::size_t m,
                                  std::index_sequence<K...> /*counts*/) {
    PivotSearch search;
    ((from - sub == K ? void(search = updateColumn<K>(row, rows, sub, from, m)) : void()), ...);
    return search;
  }

  template <std::size_t Count, class Row>
  static PivotSearch updateColumn(const Row& row, std::size_t rows, std::size_t sub,
                                  std::size_t from, std::size_t m) {
    Extended pivot[Count + 1];
    for (std::size_t j = 0; j < Count; ++j) {
      pivot[j] = row(sub + j)[m];
    }
    PivotSearch search{from, 0};
    for (std::size_t l = from; l < rows; ++l) {
      Extended* const entries = row(l);
      Extended x = entries[m];
      if constexpr (Count > 0) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < Count; ++j) {
          x = x - entries[sub + j] * pivot[j];
        }
        entries[m] = x;
      }
      if (l == from) {
        search.largest = std::fabs(x);
      } else {
        search.consider(l, x);
      }
    }
    return search;
  }

  // The updates of the sub-panel's factored columns sub..factored-1 to the panel's columns
  // from subEnd on: its pivot rows first, each after the pivot rows above it and then
  // normalised, then the rows below, each entry through the register kernel in ascending column
  // order.
  template <class Row>
  void updatePanelRightOfSubPanel(const Row& row, std::size_t rows, std::size_t width,
                                  std::size_t sub, std::size_t factored, std::size_t subEnd,
                                  const PanelPivots& pivots) {
    const std::size_t count = width - subEnd;
    const std::size_t w = factored - sub;
    if (count == 0 || w == 0) {
      return;
    }
    bool exact = true;
    for (std::size_t c = 0; c < count; ++c) {
      const std::size_t m = subEnd + c;
      for (std::size_t r = sub; r < factored; ++r) {
        const Extended x = finishPivotEntry(row, sub, r, m, pivots.reciprocals[r]);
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
  void exchangeRows(const PanelPivots& pivots, std::size_t first, std::size_t begin,
                    std::size_t end) {
    for (std::size_t i = 0; i < pivots.count; ++i) {
      if (pivots.exchanges[i] > i) {
        swapEntries(a_[first + i] + begin, a_[first + pivots.exchanges[i]] + begin, end - begin);
      }
    }
  }

  // The chunks of one panel's loop, in the order the team hands them out:
  //   packNext    step 2 on the next panel's columns, NextPackColumns at a time;
  //   earlyPacks  the first chunks of packRest, one for each thread that packNext leaves over,
  //               which would otherwise wait for packNext at the start of updateNext;
  //   updateNext  step 3 on the next panel's columns, NextRowsPerChunk rows at a time, once
  //               packNext is done;
  //   packRest    step 2 on the columns beyond, PackColumns at a time, block after block;
  //   updateRest  step 3 on tiles of RowsPerChunk rows and one block of the columns beyond, each
  //               once its block is packed; the tiles of the first block update b as well. One
  //               chunk per thread: the tiles are dealt out by rows (ownedTile), and a thread takes
  //               the tiles of its own rows first, block after block, then what the others left.
  //               Rows keep their owner from panel to panel, so that a thread mostly finds its
  //               tiles' entries in its own core's caches, where it left them.
  // The columns beyond form at least one block, possibly empty, so that b is updated.
  struct PanelChunks {
    std::size_t nextWidth, packNext, earlyPacks, updateNext, packRest, blocks, tiles;
    // The tile of the panel's first trailing rows, counted over the matrix's rows, and the
    // threads the tiles are dealt out to.
    std::size_t firstTile, owners;
    std::size_t total() const { return packNext + updateNext + packRest + owners; }
    // An owner's tiles: every owners-th from its first, in each block; tile t is owned by
    // (firstTile + t) % owners.
    std::size_t firstOwnedTile(std::size_t owner) const {
      return (owner + owners - firstTile % owners) % owners;
    }
    std::size_t ownedTiles(std::size_t owner) const {
      const std::size_t first = firstOwnedTile(owner);
      return first < tiles ? (tiles - first - 1) / owners + 1 : 0;
    }
    // The block and the tile of an owner's item'th tile, block after block.
    std::pair<std::size_t, std::size_t> ownedTile(std::size_t owner, std::uint32_t item) const {
      const std::size_t perBlock = ownedTiles(owner);
      return {item / perBlock, firstOwnedTile(owner) + item % perBlock * owners};
    }
  };

  // A count of finished chunks that later chunks wait for, on a cache line of its own, and
  // whether the pivot-row entries those chunks packed all split into exact double pairs.
  struct alignas(64) Gate {
    std::atomic<std::uint32_t> done{0};
    std::atomic<bool> inexact{false};
  };
  static constexpr std::size_t NextPackedGate = 0;
  static constexpr std::size_t NextUpdatedGate = 1;
  static constexpr std::size_t FirstBlockGate = 2;  // then one per block beyond the next panel
  static std::size_t gateCount(std::size_t n) {
    return FirstBlockGate + n / ColumnsPerBlock + 1;
  }

  static std::size_t chunksOf(std::size_t count, std::size_t size) {
    return (count + size - 1) / size;
  }

  // Steps 2 and 3 for the panel's first `factored` columns, on the columns from `trailing` on
  // and on b, as a blocked LU names its phases. The panel's own columns have had these updates
  // in step 1.
  //
  // With `nextWidth` > 0 the next panel, columns trailing..trailing+nextWidth-1, receives its
  // updates first and is then factored (step 1, on the calling thread) while the other threads
  // work on the columns right of it; returns its factored columns. The two never touch the same
  // entry: step 1 reads and writes only its panel's columns and records its row exchanges for
  // the columns right of it, which the next panel's steps make before they read them.
  std::size_t updateRightOfPanel(std::size_t first, std::size_t factored, std::size_t trailing,
                                 std::size_t nextWidth) {
    const PanelPivots& pivots = pivots_[applied_];
    exchangeB(pivots, first);
    if (factored == 0) {
      return 0;
    }
    finishPivotRowsOfB(pivots, first, factored);
    const PanelUpdate update{
        first, factored, trailing, n_ + 1 - trailing, first + factored, n_ + 1 - first - factored};
    const bool parallel =
        team_.size() > 1 && update.columns * (update.rows + factored) * factored >= ParallelUpdates;
    const std::size_t rest = update.columns - nextWidth;
    const std::size_t packNext = chunksOf(nextWidth, NextPackColumns);
    const std::size_t packRest = chunksOf(rest, PackColumns);
    const std::size_t leftOver = tiles_.owners() > packNext ? tiles_.owners() - packNext : 0;
    const PanelChunks chunks{nextWidth,
                             packNext,
                             nextWidth > 0 ? std::min(packRest, leftOver) : 0,
                             nextWidth > 0 ? chunksOf(update.rows, NextRowsPerChunk) : 0,
                             packRest,
                             std::max<std::size_t>(chunksOf(rest, ColumnsPerBlock), 1),
                             chunksOf(update.rows, RowsPerChunk),
                             (update.firstRow - 1) / RowsPerChunk,
                             tiles_.owners()};
    for (std::size_t owner = 0; owner < chunks.owners; ++owner) {
      tiles_.reset(owner, static_cast<std::uint32_t>(chunks.ownedTiles(owner) * chunks.blocks));
    }
    for (std::size_t g = 0; g < FirstBlockGate + chunks.blocks; ++g) {
      gates_[g].done.store(0, std::memory_order_relaxed);
      gates_[g].inexact.store(false, std::memory_order_relaxed);
    }
    // The calling thread's flags from step 1, before the chunks add theirs.
    faults_ |= std::fetestexcept(kArithmeticFault);
    std::atomic<int> faults{0};
    std::size_t nextFactored = 0;
    const auto factorNext = [&] {
      if (nextWidth == 0) {
        return;
      }
      waitForCount(gates_[NextUpdatedGate].done, static_cast<std::uint32_t>(chunks.updateNext));
      installFloatingPointEnvironment();
      nextFactored = factorPanel(trailing, nextWidth, pivots_[applied_ ^ 1]);
      faults.fetch_or(std::fetestexcept(kArithmeticFault), std::memory_order_relaxed);
    };
    // Each chunk reports its thread's flags after it.
    const auto runChunks = [&](std::size_t begin, std::size_t end) {
      ensureExtendedEnvironment();
      for (std::size_t chunk = begin; chunk < end; ++chunk) {
        runChunk(update, pivots, chunks, chunk);
      }
      if (const int raised = std::fetestexcept(kArithmeticFault); raised != 0) {
        faults.fetch_or(raised, std::memory_order_relaxed);
      }
    };
    if (parallel) {
      // The caller takes its share of the next panel's chunks before it factors the panel:
      // it would only wait for them, and a wait long enough to sleep adds a wake-up (hundreds
      // of microseconds on a busy machine) to every panel's critical path.
      team_.forEachChunkBeside(factorNext, chunks.total(), 1, runChunks,
                               chunks.packNext + chunks.earlyPacks + chunks.updateNext);
    } else {
      runChunks(0, chunks.total());
      factorNext();
    }
    faults_ |= faults.load();
    return nextFactored;
  }

  void runChunk(const PanelUpdate& u, const PanelPivots& pivots, const PanelChunks& chunks,
                std::size_t chunk) {
    if (chunk < chunks.packNext) {
      const std::size_t begin = chunk * NextPackColumns;
      pack(u, pivots, begin, std::min(begin + NextPackColumns, chunks.nextWidth),
           gates_[NextPackedGate]);
      return;
    }
    chunk -= chunks.packNext;
    if (chunk < chunks.earlyPacks) {
      packRest(u, pivots, chunks, chunk);
      return;
    }
    chunk -= chunks.earlyPacks;
    if (chunk < chunks.updateNext) {
      const double* const split = waitForPacked(chunks.packNext, gates_[NextPackedGate]);
      const std::size_t begin = chunk * NextRowsPerChunk;
      updateRows(u, split, 0, chunks.nextWidth, false, begin,
                 std::min(begin + NextRowsPerChunk, u.rows));
      countFinished(gates_[NextUpdatedGate]);
      return;
    }
    chunk -= chunks.updateNext;
    if (chunk < chunks.packRest - chunks.earlyPacks) {
      packRest(u, pivots, chunks, chunks.earlyPacks + chunk);
      return;
    }
    tiles_.take(WorkerTeam::threadIndex(), [&](std::size_t owner, std::uint32_t item) {
      const auto [block, tile] = chunks.ownedTile(owner, item);
      updateTile(u, chunks, block, tile);
    });
  }

  // Step 2 on the chunk'th PackColumns of the columns beyond the next panel.
  void packRest(const PanelUpdate& u, const PanelPivots& pivots, const PanelChunks& chunks,
                std::size_t chunk) {
    const std::size_t begin = chunks.nextWidth + chunk * PackColumns;
    pack(u, pivots, begin, std::min(begin + PackColumns, u.columns),
         gates_[FirstBlockGate + chunk / PacksPerBlock]);
  }

  // Step 3 on a tile of the columns beyond the next panel, once its block is packed.
  void updateTile(const PanelUpdate& u, const PanelChunks& chunks, std::size_t block,
                  std::size_t tile) {
    const std::size_t packs = std::min(PacksPerBlock, chunks.packRest - block * PacksPerBlock);
    const double* const split = waitForPacked(packs, gates_[FirstBlockGate + block]);
    const std::size_t from = chunks.nextWidth + block * ColumnsPerBlock;
    const std::size_t begin = tile * RowsPerChunk;
    updateRows(u, split, from, std::min(ColumnsPerBlock, u.columns - from), block == 0, begin,
               std::min(begin + RowsPerChunk, u.rows));
  }

  // Counts a chunk finished for those that wait at `gate`; its writes happen before their reads.
  static void countFinished(Gate& gate) {
    gate.done.fetch_add(1, std::memory_order_release);
    gate.done.notify_all();
  }

  // Waits until `chunks` packing chunks have finished at `gate`; returns the split pivot rows
  // when all of their entries split exactly, else nullptr (the kernel then reads the extended
  // ones, with the same values).
  const double* waitForPacked(std::size_t chunks, const Gate& gate) const {
    waitForCount(gate.done, static_cast<std::uint32_t>(chunks));
    return gate.inexact.load(std::memory_order_relaxed) ? nullptr : split_.data();
  }

  // Exchange b: the panel's row exchanges, in their order. b is read by no one before the
  // pivot rows of b below, so it needs no deferring.
  void exchangeB(const PanelPivots& pivots, std::size_t first) {
    for (std::size_t i = 0; i < pivots.count; ++i) {
      std::swap(b_[first + i], b_[first + pivots.exchanges[i]]);
    }
  }

  // b's pivot rows, a handful of operations done before the threads start: pivot row r first
  // receives the updates of the pivot rows above it in the panel, in ascending column order,
  // then is normalised by its f, as the plain order does when it reaches column first + r.
  void finishPivotRowsOfB(const PanelPivots& pivots, std::size_t first, std::size_t factored) {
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

  // Where pivot row r's entry of trailing column c is packed: sub-panel by sub-panel, each
  // column after column with its sub-panel's width, so that the kernel reads it with unit
  // stride.
  static std::size_t packedIndex(const PanelUpdate& u, std::size_t c, std::size_t r) {
    const std::size_t sub = r - r % PanelWidth;
    const std::size_t w = std::min(PanelWidth, u.factored - sub);
    return sub * u.columns + w * c + (r - sub);
  }

  // Finish and pack the pivot rows (step 2) on trailing columns begin..end-1, then count it
  // finished at `gate`. Pivot row r needs the rows above it at the same column, so a chunk takes
  // all of them on its columns: first the panel's deferred row exchanges there (nothing has read
  // those columns since step 1 recorded them), then the same operations as finishPivotRowsOfB on
  // each column, sub-panel by sub-panel. The finished entries are packed for the trailing update,
  // as extended values and split into exact double pairs; the gate learns whether every entry
  // split.
  void pack(const PanelUpdate& u, const PanelPivots& pivots, std::size_t begin, std::size_t end,
            Gate& gate) {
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

  // Update the trailing rows begin..end-1 (step 3), counted from the panel's first row below
  // its pivot rows, once their columns' packed rows are complete: every entry of `count`
  // trailing columns from `fromColumn` on (and b with `withB`) receives the panel's updates in
  // ascending column order. Rows are independent of each other, so any thread may take any of
  // them. The sub-panels' updates reach a block of columns of each row one after the other, so
  // that an entry receives them in ascending column order while the block stays in the core's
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

  ExtendedMatrix& a_;
  ExtendedArray& b_;
  const std::size_t n_;
  WorkerTeam& team_;
  // Step 1's copy of the panel.
  std::vector<Extended> panel_;
  // The pivots of the panel whose steps 2 and 3 run (pivots_[applied_]) and of the next one.
  std::array<PanelPivots, 2> pivots_{};
  std::size_t applied_ = 0;
  // A sub-panel's pivot rows right of it within the panel, packed for the register kernel.
  std::array<Extended, PanelWidth * WidePanelWidth> subPacked_{};
  std::array<double, 2 * PanelWidth * WidePanelWidth> subSplit_{};
  // Step 2's pivot rows right of the panel, for step 3 (packedIndex).
  std::vector<Extended> packed_;
  // The same entries split into pairs of doubles (splitExactly), used for a group of columns
  // when every one of its entries split.
  std::vector<double> split_;
  std::vector<Gate> gates_;
  OwnedLists tiles_;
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
                            EliminationMonitor& monitor, int workers) {
  if (n < 1) {
    return EliminationResult::Eliminated;
  }
  const ExtendedEnvironment environment;
  // Made after the environment is installed, which the helpers inherit.
  WorkerTeam team(std::min(workers, workersWorthStarting(n)));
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
