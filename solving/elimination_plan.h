// The blocked elimination's plan of one panel (solving/elimination.cpp draws the blocks): its
// widths, what its factorisation leaves for the rest of the step, where the updates go, and the
// chunks the team hands out, in their order. Arithmetic on indices only, so that the schedule
// can be tested apart from the kernel.
//
//   PanelChunks c{.finishA12 = 3, .finishA13Early = 2, .updateA22 = 5, .finishA13 = 4,
//                 .owners = 2, ...};                    // 14 chunks in all
//   c.locate(0) -> {FinishA12, 0};   c.locate(3) -> {FinishA13, 0};   c.locate(5) -> {UpdateA22, 0}
//   c.locate(10) -> {FinishA13, 2};  c.locate(12) -> {UpdateA23, 0}
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "solving/extended.h"
#include "solving/panel_kernel.h"

namespace gauss {

// A panel of four sub-panels: its updates reach each trailing row in one pass, and the threads
// meet once per 24 columns. Its serial factorisation, about rows * 24^2 / 2 updates, still
// hides behind the trailing update of the panel before on 15 cores down to about 300 trailing
// columns (N = 1000: the last nine panels wait for it, 1 ms of about 40).
inline constexpr std::size_t WidePanelWidth = 4 * PanelWidth;

// The update of A23's chunk of rows, and the columns of a row it updates at a time: a block of
// a row (4 KB) in the first-level cache, the block of packed pivot rows (up to 24 * 256 * 16
// bytes) in the second. A tile is that many rows of one block, so that the tiles other threads
// take over when the loop runs dry take tens of microseconds, not a whole row's width each.
inline constexpr std::size_t RowsPerChunk = 4;
inline constexpr std::size_t ColumnsPerBlock = 256;

// The chunks on the way to the next panel's factorisation, which waits for them all: A12's
// pivot rows a few columns at a time, and A22's rows a few at a time (about ten microseconds
// each at N = 1000), so that they spread over every thread.
inline constexpr std::size_t NextPackColumns = 8;
inline constexpr std::size_t NextRowsPerChunk = 8;
// A13's pivot rows: a block's chunks of columns are finished before the block's tiles, which
// the team hands out after them, so the tiles seldom wait.
inline constexpr std::size_t PackColumns = 16;
static_assert(ColumnsPerBlock % PackColumns == 0, "a chunk of pivot-row columns in one block");
inline constexpr std::size_t PacksPerBlock = ColumnsPerBlock / PackColumns;

// What a panel's factorisation leaves for the rest of its step: its row exchanges
// (exchanges[i] is the row, counted from the panel's first, that column first + i exchanged
// with) and the reciprocals of its pivots. The elimination keeps two, because the next panel is
// factored while the chunks of this one still read its own.
struct PanelPivots {
  std::array<std::size_t, WidePanelWidth> exchanges{};
  std::size_t count = 0;
  std::array<Extended, WidePanelWidth> reciprocals{};
};

// Where a panel's updates go: the `factored` columns from `first` on (A11, A21), applied to
// the `columns` trailing columns from `trailing` on (A12 and A13; b apart) and to the `rows`
// rows from `firstRow` on (A21, A22, A23); the packed pivot rows of sub-panel s start at
// PanelWidth * s * columns.
struct PanelUpdate {
  std::size_t first, factored, trailing, columns, firstRow, rows;
};

// The chunks of one panel's loop, in the order the team hands them out:
//   finishA12       A12's pivot rows (the next panel's columns), NextPackColumns at a time;
//   finishA13Early  the first chunks of finishA13, one for each thread that finishA12 leaves
//                   over, which would otherwise wait for finishA12 at the start of updateA22;
//   updateA22       A22's rows, NextRowsPerChunk at a time, once A12 is finished;
//   finishA13       the rest of A13's pivot rows, PackColumns at a time, block after block;
//   updateA23       tiles of RowsPerChunk rows and one block of A23's columns, each once its
//                   block of A13 is finished; the tiles of the first block update b2 as well.
//                   One chunk per thread: the tiles are dealt out by rows (ownedTile), and a
//                   thread takes the tiles of its own rows first, block after block, then what
//                   the others left. Rows keep their owner from panel to panel, so that a
//                   thread mostly finds its tiles' entries in its own core's caches.
// A13 forms at least one block, possibly empty, so that b2 is updated.
struct PanelChunks {
  std::size_t nextWidth = 0, finishA12 = 0, finishA13Early = 0, updateA22 = 0, finishA13 = 0;
  std::size_t blocks = 1, tiles = 0;
  // The tile of the panel's first trailing rows, counted over the matrix's rows, and the
  // threads the tiles are dealt out to.
  std::size_t firstTile = 0, owners = 1;

  enum class Phase { FinishA12, UpdateA22, FinishA13, UpdateA23 };
  // A chunk's phase and its place among that phase's chunks (A13's early chunks are its first).
  struct Place {
    Phase phase;
    std::size_t index;
    bool operator==(const Place&) const = default;
  };

  std::size_t total() const { return finishA12 + updateA22 + finishA13 + owners; }

  Place locate(std::size_t chunk) const {
    if (chunk < finishA12) {
      return {Phase::FinishA12, chunk};
    }
    chunk -= finishA12;
    if (chunk < finishA13Early) {
      return {Phase::FinishA13, chunk};
    }
    chunk -= finishA13Early;
    if (chunk < updateA22) {
      return {Phase::UpdateA22, chunk};
    }
    chunk -= updateA22;
    if (chunk < finishA13 - finishA13Early) {
      return {Phase::FinishA13, finishA13Early + chunk};
    }
    return {Phase::UpdateA23, chunk - (finishA13 - finishA13Early)};
  }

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

// The chunks of the loop for `update`, with A12 `nextWidth` columns wide (0: the next panel is
// not factored in this loop, and A12 is part of A13), on a team of `owners` threads.
inline PanelChunks planChunks(const PanelUpdate& update, std::size_t nextWidth,
                              std::size_t owners) {
  const auto chunksOf = [](std::size_t count, std::size_t size) {
    return (count + size - 1) / size;
  };
  const std::size_t beyond = update.columns - nextWidth;
  const std::size_t finishA12 = chunksOf(nextWidth, NextPackColumns);
  const std::size_t finishA13 = chunksOf(beyond, PackColumns);
  const std::size_t leftOver = owners > finishA12 ? owners - finishA12 : 0;
  return {.nextWidth = nextWidth,
          .finishA12 = finishA12,
          .finishA13Early = nextWidth > 0 ? std::min(finishA13, leftOver) : 0,
          .updateA22 = nextWidth > 0 ? chunksOf(update.rows, NextRowsPerChunk) : 0,
          .finishA13 = finishA13,
          .blocks = std::max<std::size_t>(chunksOf(beyond, ColumnsPerBlock), 1),
          .tiles = chunksOf(update.rows, RowsPerChunk),
          .firstTile = (update.firstRow - 1) / RowsPerChunk,
          .owners = owners};
}

}  // namespace gauss
