// The team's loops: every chunk of every loop runs once, with its writes seen by the caller
// when the loop returns, also when helpers are late or the system refuses some of them.
#include "solving/worker_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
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

// The caller runs the aside only once the first `lead` chunks are all handed out. The helpers
// hold the first chunk they take until the aside has run, so each has at most one chunk, which
// it may not have counted yet, and the caller has taken the rest of the leading chunks itself:
// an aside that ran at once would see at most one chunk per helper.
TEST(WorkerTeam, TheAsideWaitsUntilTheLeadingChunksAreTaken) {
  for (const int workers : {2, 4}) {
    WorkerTeam team(workers);
    ASSERT_EQ(team.size(), workers);
    for (int loop = 0; loop < 200; ++loop) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", loop " + std::to_string(loop));
      const std::size_t helpers = static_cast<std::size_t>(workers) - 1;
      const std::size_t lead = 2 * helpers + 2 + static_cast<std::size_t>(loop % 11);
      std::atomic<std::size_t> leadingTaken{0};
      std::atomic<std::uint32_t> asideRan{0};
      std::size_t takenAtAside = 0;
      team.forEachChunkBeside(
          [&] {
            takenAtAside = leadingTaken.load();
            asideRan.store(1, std::memory_order_release);
            asideRan.notify_all();
          },
          40, 1,
          [&](std::size_t begin, std::size_t) {
            if (begin < lead) {
              leadingTaken.fetch_add(1);
            }
            if (WorkerTeam::threadIndex() != 0) {
              waitForCount(asideRan, 1);
            }
          },
          lead);
      EXPECT_GE(takenAtAside, lead - helpers);
      EXPECT_LE(takenAtAside, lead);
    }
  }
}

// Chunk k waits for chunk k - 1 to finish: the team hands chunks out in ascending order, each to
// a thread that runs it to its end, so the chain completes in order on any number of threads.
// The wait gives up after a deadline only to report a team that hands them out otherwise,
// where every thread would wait for a chunk no one runs.
TEST(WorkerTeam, AChunkMayWaitForTheOneBeforeIt) {
  constexpr std::size_t Chunks = 300;
  for (const int workers : {2, 3, 8, allWorkers() + 1}) {
    WorkerTeam team(workers);
    for (const std::size_t lead : {std::size_t{0}, std::size_t{7}}) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", lead " + std::to_string(lead));
      std::atomic<std::size_t> finished{0};
      std::atomic<bool> stuck{false};
      std::vector<std::size_t> order;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      const auto chain = [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
          while (finished.load(std::memory_order_acquire) < k && !stuck.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
              stuck = true;
            }
            std::this_thread::yield();
          }
          order.push_back(k);  // one chunk at a time while the chain holds
          finished.store(k + 1, std::memory_order_release);
        }
      };
      if (lead == 0) {
        team.forEachChunk(Chunks, 1, chain);
      } else {
        team.forEachChunkBeside([] {}, Chunks, 1, chain, lead);
      }
      ASSERT_FALSE(stuck) << "a chunk waited for one that no thread ran";
      ASSERT_EQ(order.size(), Chunks);
      for (std::size_t k = 0; k < Chunks; ++k) {
        ASSERT_EQ(order[k], k);
      }
    }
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
