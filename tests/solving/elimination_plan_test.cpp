// The order of a panel's chunks: which phase each chunk number runs and on which of that
// phase's chunks, and how A23's tiles are dealt out to the threads.
#include "solving/elimination_plan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gauss {
namespace {

using Phase = PanelChunks::Phase;
using Place = PanelChunks::Place;

std::string describe(const Place& p) {
  static const char* const names[] = {"FinishA12", "UpdateA22", "FinishA13", "UpdateA23"};
  return std::string(names[static_cast<int>(p.phase)]) + " " + std::to_string(p.index);
}

TEST(PanelChunks, LocateWalksThePhasesInTheTeamsOrder) {
  struct Case {
    const char* what;
    PanelChunks chunks;
    std::vector<Place> expected;
  };
  const Case cases[] = {
      {"two threads left over by A12 start on A13",
       {.finishA12 = 3, .finishA13Early = 2, .updateA22 = 2, .finishA13 = 4, .owners = 2},
       {{Phase::FinishA12, 0},
        {Phase::FinishA12, 1},
        {Phase::FinishA12, 2},
        {Phase::FinishA13, 0},
        {Phase::FinishA13, 1},
        {Phase::UpdateA22, 0},
        {Phase::UpdateA22, 1},
        {Phase::FinishA13, 2},
        {Phase::FinishA13, 3},
        {Phase::UpdateA23, 0},
        {Phase::UpdateA23, 1}}},
      {"every chunk of A13 early",
       {.finishA12 = 1, .finishA13Early = 2, .updateA22 = 1, .finishA13 = 2, .owners = 1},
       {{Phase::FinishA12, 0},
        {Phase::FinishA13, 0},
        {Phase::FinishA13, 1},
        {Phase::UpdateA22, 0},
        {Phase::UpdateA23, 0}}},
      {"no next panel: A13 and A23 only",
       {.finishA13 = 2, .owners = 3},
       {{Phase::FinishA13, 0},
        {Phase::FinishA13, 1},
        {Phase::UpdateA23, 0},
        {Phase::UpdateA23, 1},
        {Phase::UpdateA23, 2}}},
      {"the last panel: no columns right of it, b2 still updated",
       {.blocks = 1, .owners = 2},
       {{Phase::UpdateA23, 0}, {Phase::UpdateA23, 1}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.chunks.total(), c.expected.size()) << c.what;
    for (std::size_t chunk = 0; chunk < c.expected.size(); ++chunk) {
      EXPECT_EQ(describe(c.chunks.locate(chunk)), describe(c.expected[chunk]))
          << c.what << ", chunk " << chunk;
    }
  }
}

TEST(PanelChunks, PlanCountsTheChunksOfEachBlock) {
  // N = 1000, the panel at column 25 (its next panel at 49..72): 952 columns right of it, of
  // which 24 are A12 and 928 A13 (58 chunks of 16, 4 blocks), 952 rows below.
  const PanelUpdate u{
      .first = 25, .factored = 24, .trailing = 49, .columns = 952, .firstRow = 49, .rows = 952};
  const PanelChunks c = planChunks(u, 24, 15);
  EXPECT_EQ(c.finishA12, 3U);
  EXPECT_EQ(c.finishA13Early, 12U);  // the 12 of 15 threads that A12's three chunks leave over
  EXPECT_EQ(c.updateA22, 119U);
  EXPECT_EQ(c.finishA13, 58U);
  EXPECT_EQ(c.blocks, 4U);
  EXPECT_EQ(c.tiles, 238U);
  EXPECT_EQ(c.firstTile, 12U);
  EXPECT_EQ(c.total(), 3U + 119U + 58U + 15U);
  // The last panel of N = 30: six columns, none right of it.
  const PanelUpdate last{
      .first = 25, .factored = 6, .trailing = 31, .columns = 0, .firstRow = 31, .rows = 0};
  const PanelChunks end = planChunks(last, 0, 4);
  EXPECT_EQ(end.blocks, 1U);
  EXPECT_EQ(end.total(), 4U);
}

TEST(PanelChunks, EveryTileOfEveryBlockHasOneOwner) {
  for (const std::size_t owners : {1U, 2U, 3U, 8U, 15U}) {
    for (const std::size_t firstTile : {0U, 1U, 7U, 250U}) {
      const PanelChunks c{.blocks = 3, .tiles = 17, .firstTile = firstTile, .owners = owners};
      std::set<std::pair<std::size_t, std::size_t>> seen;
      for (std::size_t owner = 0; owner < owners; ++owner) {
        const auto items = static_cast<std::uint32_t>(c.ownedTiles(owner) * c.blocks);
        for (std::uint32_t item = 0; item < items; ++item) {
          const auto [block, tile] = c.ownedTile(owner, item);
          EXPECT_EQ((firstTile + tile) % owners, owner) << "tile " << tile;
          EXPECT_TRUE(seen.emplace(block, tile).second) << "block " << block << ", tile " << tile;
        }
      }
      EXPECT_EQ(seen.size(), 3U * 17U) << owners << " owners, first tile " << firstTile;
    }
  }
}

}  // namespace
}  // namespace gauss
