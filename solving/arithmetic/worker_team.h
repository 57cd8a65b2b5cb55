// The threads a long solve computes on: the calling thread and a team of helpers that live as
// long as the team object, and loops cut into chunks that go to whichever thread is free. The
// one place where the solve makes threads, so that everything else reads as sequential code
// with parallel loops, and a machine that refuses threads costs speed, never the solve.
//
//   WorkerTeam team(allWorkers());      // the caller and up to allWorkers() - 1 helpers
//   team.forEachChunk(rows, 8, [&](std::size_t begin, std::size_t end) { ... });
//   team.forEachChunkBeside([&] { serialWork(); }, rows, 8, [&](std::size_t b, std::size_t e) {});
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace gauss {

// Every core the process may run on (its CPU affinity mask), at least 1.
int allWorkers();

// Waits until `count` has reached `target`, spinning for a few microseconds first and then
// sleeping; whoever raises `count` calls count.notify_all() after it. For a chunk that needs
// chunks of the same loop handed out before it: each of those runs on a thread that took it
// and finishes it, so the wait ends. An acquire: what was written before the count was raised
// (with release) is seen after it.
void waitForCount(const std::atomic<std::uint32_t>& count, std::uint32_t target);

// The caller and up to `workers` - 1 helper threads, started by the constructor and joined by
// the destructor. A helper the system refuses (no address space for its stack, the process's
// thread limit) is not there: the team has fewer, down to the caller alone, and its loops do
// the same work on fewer threads. Only std::bad_alloc of the team's own list can escape.
//
// The loops are called from the thread that made the team, one at a time. Their bodies must not
// throw. A chunk runs on whichever thread takes it, so a thread the system holds back delays a
// loop by one chunk at most, never by its whole share; every write of a chunk happens before the
// loop returns. Chunks are handed out in ascending order, each to a thread that runs it to its
// end, so a chunk may wait for chunks before it (waitForCount), never for one after it.
class WorkerTeam {
 public:
  explicit WorkerTeam(int workers);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // The threads the loops run on, the caller included.
  int size() const { return static_cast<int>(helpers_.size()) + 1; }

  // The calling thread's place in its team: 0 for the thread that made it (and any thread that
  // is no team's helper), 1 to size() - 1 for the helpers. For chunks that prefer the data a
  // thread touched in the loop before (OwnedLists).
  static std::size_t threadIndex();

  // body(begin, end) for consecutive chunks of `grain` (the last one shorter) covering
  // 0..count-1; returns when every chunk is done.
  template <class Body>
  void forEachChunk(std::size_t count, std::size_t grain, const Body& body) {
    run(count, grain, &body, &callBody<Body>, nullptr, nullptr, 0);
  }

  // The same, with aside() on the calling thread at the same time: the helpers start on the
  // chunks while the caller runs aside() and then joins them. aside() touches nothing the
  // chunks touch. With `lead` > 0 the caller first takes chunks with the helpers until the
  // first `lead` chunks are all handed out, then runs aside(): for an aside that waits for
  // those chunks, which it then shortens instead of waiting.
  template <class Aside, class Body>
  void forEachChunkBeside(const Aside& aside, std::size_t count, std::size_t grain,
                          const Body& body, std::size_t lead = 0) {
    run(count, grain, &body, &callBody<Body>, &aside, &callAside<Aside>, lead);
  }

 private:
  using ChunkCall = void (*)(const void* body, std::size_t begin, std::size_t end);
  using AsideCall = void (*)(const void* aside);

  template <class Body>
  static void callBody(const void* body, std::size_t begin, std::size_t end) {
    (*static_cast<const Body*>(body))(begin, end);
  }
  template <class Aside>
  static void callAside(const void* aside) {
    (*static_cast<const Aside*>(aside))();
  }

  void run(std::size_t count, std::size_t grain, const void* body, ChunkCall call,
           const void* aside, AsideCall asideCall, std::size_t lead);
  void serve();
  // Runs chunks until none below `below` is left to take.
  void takeChunks(std::size_t below = SIZE_MAX);

  // The job: written by the caller only while no helper is inside (generation_ odd and
  // inside_ 0), read by helpers only while inside with an even generation_.
  const void* body_ = nullptr;
  ChunkCall call_ = nullptr;
  std::size_t count_ = 0;
  std::size_t grain_ = 1;
  std::size_t chunks_ = 0;
  std::atomic<std::size_t> next_{0};  // the next chunk to take
  // Chunks finished, counted by each thread once it finds no chunk left: one write to the
  // shared line per thread and loop instead of one per chunk.
  std::atomic<std::size_t> done_{0};
  // Even: a job is posted (or none yet); odd: the caller is writing the next one.
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<std::uint32_t> inside_{0};  // helpers looking at the job
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> helpers_;
};

// One list of work items per thread of a team, taken from its front by its owner and, once a
// thread's own list is empty, from the back of the others': each item is taken exactly once,
// mostly by its owner, so that the data an owner's items touch stay in its core's caches from
// loop to loop, while a thread the system holds back loses its items to the others.
//
//   OwnedLists lists(team.size());
//   lists.reset(owner, count);            // before the loop, for every owner
//   // in a chunk: take(WorkerTeam::threadIndex(), [&](std::size_t owner, std::uint32_t item) {});
class OwnedLists {
 public:
  explicit OwnedLists(std::size_t owners) : lists_(std::max<std::size_t>(owners, 1)) {}

  std::size_t owners() const { return lists_.size(); }

  // Before a loop, on the thread that runs it: owner's list holds items 0..count-1.
  void reset(std::size_t owner, std::uint32_t count) {
    lists_[owner].ends.store(std::uint64_t{count} << 32, std::memory_order_relaxed);
  }

  // work(owner, item) for the items of `self`'s list from its front, then for those left at
  // the backs of the other lists, until every list is empty.
  template <class Work>
  void take(std::size_t self, const Work& work) {
    self %= lists_.size();
    std::uint32_t item = 0;
    while (takeEnd(self, false, item)) {
      work(self, item);
    }
    for (std::size_t k = 1; k < lists_.size(); ++k) {
      const std::size_t owner = (self + k) % lists_.size();
      while (takeEnd(owner, true, item)) {
        work(owner, item);
      }
    }
  }

 private:
  // The item at the front or the back of owner's list, unless it is empty.
  bool takeEnd(std::size_t owner, bool back, std::uint32_t& item);

  // The list's untaken items: from the low half (its front) to before the high half (its back).
  struct alignas(64) List {
    std::atomic<std::uint64_t> ends{0};
  };
  std::vector<List> lists_;
};

}  // namespace gauss
