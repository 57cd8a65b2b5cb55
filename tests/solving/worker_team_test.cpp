// The team's loops: every chunk of every loop runs once, with its writes seen by the caller
// when the loop returns, also when helpers are late or the system refuses some of them.
#include "solving/worker_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/solving/refused_threads.h"

namespace gauss {
namespace {

using testing::RefusedThreads;

// Many short loops in a row, as an elimination runs them: each index is visited once per loop
// (plain writes, read after the loop) and the aside runs once beside its loop, some of them
// after the caller's share of the leading chunks, waiting for those chunks as the elimination's
// aside does.
void expectEveryIndexOnce(WorkerTeam& team) {
  std::vector<int> visits(1000, 0);
  for (int loop = 0; loop < 3000; ++loop) {
    const auto count = static_cast<std::size_t>(loop % 997);
    const auto grain = static_cast<std::size_t>(1 + loop % 7);
    const auto lead = static_cast<std::size_t>(loop % 5 == 1 ? 0 : loop % 200);
    const std::size_t leadChunks = std::min(lead, (count + grain - 1) / grain);
    std::atomic<std::uint32_t> leadDone{0};
    const auto visit = [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        ++visits[i];
      }
      // A team without helpers runs the whole loop as one call.
      const std::size_t firstChunk = begin / grain;
      const std::size_t endChunk = std::min((end + grain - 1) / grain, leadChunks);
      if (firstChunk < endChunk) {
        leadDone.fetch_add(static_cast<std::uint32_t>(endChunk - firstChunk),
                           std::memory_order_release);
        leadDone.notify_all();
      }
    };
    int asides = 0;
    if (loop % 2 == 0) {
      team.forEachChunk(count, grain, visit);
    } else {
      team.forEachChunkBeside(
          [&] {
            waitForCount(leadDone, static_cast<std::uint32_t>(leadChunks));
            ++asides;
          },
          count, grain, visit, lead);
      ASSERT_EQ(asides, 1) << "loop " << loop;
    }
    for (std::size_t i = 0; i < visits.size(); ++i) {
      ASSERT_EQ(visits[i], i < count ? 1 : 0) << "loop " << loop << ", index " << i;
      visits[i] = 0;
    }
  }
}

TEST(WorkerTeam, EveryChunkOfEveryLoopRunsOnce) {
  for (const int workers : {1, 2, allWorkers(), 2 * allWorkers() + 1}) {
    SCOPED_TRACE(workers);
    WorkerTeam team(workers);
    EXPECT_EQ(team.size(), workers);
    expectEveryIndexOnce(team);
  }
}

TEST(WorkerTeam, RefusedThreadsLeaveATeamOfFewer) {
  for (const int allowed : {0, 1, 3}) {
    SCOPED_TRACE(allowed);
    const RefusedThreads refused(allowed);
    WorkerTeam team(8);
    EXPECT_EQ(team.size(), allowed + 1);
    expectEveryIndexOnce(team);
  }
}

// One thread alone: its own list from the front, then the others' from their backs, each
// item once.
TEST(OwnedLists, AThreadTakesItsOwnFromTheFrontAndTheOthersFromTheBack) {
  OwnedLists lists(3);
  lists.reset(0, 3);
  lists.reset(1, 2);
  lists.reset(2, 0);
  std::vector<std::pair<std::size_t, std::uint32_t>> taken;
  lists.take(0, [&](std::size_t owner, std::uint32_t item) { taken.emplace_back(owner, item); });
  const std::vector<std::pair<std::size_t, std::uint32_t>> expected{
      {0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 0}};
  EXPECT_EQ(taken, expected);
  lists.take(1, [&](std::size_t, std::uint32_t) { ADD_FAILURE() << "an item taken twice"; });
}

// The team's threads take their own lists and each other's at once, loop after loop: every
// item is taken once, and every thread's index lies within the team.
TEST(OwnedLists, EveryItemOnceAcrossTheTeam) {
  for (const int workers : {2, allWorkers() + 1}) {
    SCOPED_TRACE(workers);
    WorkerTeam team(workers);
    const auto owners = static_cast<std::size_t>(team.size());
    OwnedLists lists(owners);
    std::vector<std::vector<std::atomic<int>>> takes(owners);
    for (auto& list : takes) {
      list = std::vector<std::atomic<int>>(300);
    }
    std::atomic<bool> indexOutside{false};
    for (int loop = 0; loop < 500; ++loop) {
      for (std::size_t owner = 0; owner < owners; ++owner) {
        lists.reset(owner, static_cast<std::uint32_t>((loop * 7 + owner * 13) % 300));
      }
      team.forEachChunk(owners, 1, [&](std::size_t, std::size_t) {
        const std::size_t self = WorkerTeam::threadIndex();
        if (self >= owners) {
          indexOutside = true;
        }
        lists.take(self, [&](std::size_t owner, std::uint32_t item) {
          takes[owner][item].fetch_add(1, std::memory_order_relaxed);
        });
      });
      for (std::size_t owner = 0; owner < owners; ++owner) {
        const auto count = static_cast<std::size_t>((loop * 7 + owner * 13) % 300);
        for (std::size_t item = 0; item < 300; ++item) {
          ASSERT_EQ(takes[owner][item].exchange(0), item < count ? 1 : 0)
              << "loop " << loop << ", owner " << owner << ", item " << item;
        }
      }
    }
    EXPECT_FALSE(indexOutside);
    EXPECT_EQ(WorkerTeam::threadIndex(), 0U);
  }
}

}  // namespace
}  // namespace gauss
