#include "solving/arithmetic/worker_team.h"

#include <sched.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace gauss {

namespace {

// The calling thread's place in its team (WorkerTeam::threadIndex).
thread_local std::size_t ThreadIndex = 0;

// How long a waiting thread spins before it sleeps: the gaps between two loops of an
// elimination last a few microseconds, and a sleep and wake-up through the kernel cost tens of
// them; a longer wait (the window between two solves) sleeps.
constexpr auto SpinTime = std::chrono::microseconds(50);

// Waits until ready(value) holds and returns the value seen. Sequentially consistent loads:
// the job's hand-over pairs a store and a load on two variables on each side (see run()).
template <class T, class Ready>
T waitUntil(const std::atomic<T>& value, const Ready& ready) {
  T seen = value.load();
  if (ready(seen)) {
    return seen;
  }
  const auto deadline = std::chrono::steady_clock::now() + SpinTime;
  for (unsigned i = 1;; ++i) {
    _mm_pause();
    seen = value.load();
    if (ready(seen)) {
      return seen;
    }
    if (i % 64 == 0 && std::chrono::steady_clock::now() > deadline) {
      break;
    }
  }
  for (;;) {
    value.wait(seen);
    seen = value.load();
    if (ready(seen)) {
      return seen;
    }
  }
}

}  // namespace

void waitForCount(const std::atomic<std::uint32_t>& count, std::uint32_t target) {
  waitUntil(count, [target](std::uint32_t seen) { return seen >= target; });
}

std::size_t WorkerTeam::threadIndex() {
  return ThreadIndex;
}

bool OwnedLists::takeEnd(std::size_t owner, bool back, std::uint32_t& item) {
  std::atomic<std::uint64_t>& ends = lists_[owner].ends;
  std::uint64_t seen = ends.load(std::memory_order_relaxed);
  for (;;) {
    const auto front = static_cast<std::uint32_t>(seen);
    const auto end = static_cast<std::uint32_t>(seen >> 32);
    if (front >= end) {
      return false;
    }
    const std::uint64_t rest = back ? (std::uint64_t{end - 1} << 32) | front : seen + 1;
    if (ends.compare_exchange_weak(seen, rest, std::memory_order_relaxed)) {
      item = back ? end - 1 : front;
      return true;
    }
  }
}

int allWorkers() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
    return std::max(CPU_COUNT(&cores), 1);
  }
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

WorkerTeam::WorkerTeam(int workers) {
  const auto wanted = static_cast<std::size_t>(std::max(workers, 1) - 1);
  helpers_.reserve(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      helpers_.emplace_back([this, index = i + 1] {
        ThreadIndex = index;
        serve();
      });
    } catch (const std::system_error&) {
      // pthread_create refused (EAGAIN): no room for a stack or no thread left; the team works
      // with the threads it has.
      break;
    }
  }
}

WorkerTeam::~WorkerTeam() {
  stopping_.store(true, std::memory_order_relaxed);
  generation_.store(generation_.load(std::memory_order_relaxed) + 2, std::memory_order_release);
  generation_.notify_all();
  for (std::thread& helper : helpers_) {
    helper.join();
  }
}

// The hand-over of a job, with helpers that may be late by any amount of time: the caller marks
// the job as being written (an odd generation) and waits until no helper is inside the old one,
// a helper enters by counting itself inside and only then checking the generation. With both
// sides' store-then-load sequentially consistent, either the caller sees the helper inside and
// waits for it, or the helper sees the odd generation and stays out; so no helper ever reads a
// job while it is written, and a late helper finds the chunks of a finished job all taken.
void WorkerTeam::run(std::size_t count, std::size_t grain, const void* body, ChunkCall call,
                     const void* aside, AsideCall asideCall, std::size_t lead) {
  if (helpers_.empty() || count == 0) {
    if (count > 0) {
      call(body, 0, count);
    }
    if (aside != nullptr) {
      asideCall(aside);
    }
    return;
  }
  const std::uint32_t generation = generation_.load(std::memory_order_relaxed);
  generation_.store(generation + 1);
  waitUntil(inside_, [](std::uint32_t helpers) { return helpers == 0; });
  body_ = body;
  call_ = call;
  count_ = count;
  grain_ = std::max<std::size_t>(grain, 1);
  chunks_ = (count + grain_ - 1) / grain_;
  next_.store(0, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  generation_.store(generation + 2, std::memory_order_release);
  generation_.notify_all();
  if (aside != nullptr) {
    takeChunks(std::min(lead, chunks_));
    asideCall(aside);
  }
  takeChunks();
  const std::size_t chunks = chunks_;
  waitUntil(done_, [chunks](std::size_t done) { return done == chunks; });
}

void WorkerTeam::serve() {
  std::uint32_t served = 0;
  for (;;) {
    const std::uint32_t generation =
        waitUntil(generation_, [served](std::uint32_t g) { return g != served && g % 2 == 0; });
    if (stopping_.load(std::memory_order_acquire)) {
      return;
    }
    inside_.fetch_add(1);
    if (generation_.load() == generation) {
      takeChunks();
      served = generation;
    }
    if (inside_.fetch_sub(1, std::memory_order_release) == 1) {
      inside_.notify_one();
    }
  }
}

void WorkerTeam::takeChunks(std::size_t below) {
  std::size_t finished = 0;
  for (;;) {
    std::size_t chunk = 0;
    if (below < chunks_) {
      // A chunk at or beyond `below` stays for the others: taken only while still below.
      chunk = next_.load(std::memory_order_relaxed);
      do {
        if (chunk >= below) {
          chunk = chunks_;
          break;
        }
      } while (!next_.compare_exchange_weak(chunk, chunk + 1, std::memory_order_relaxed));
    } else {
      chunk = next_.fetch_add(1, std::memory_order_relaxed);
    }
    if (chunk >= chunks_) {
      break;
    }
    const std::size_t begin = chunk * grain_;
    call_(body_, begin, std::min(begin + grain_, count_));
    ++finished;
  }
  // Release: the chunks' writes happen before the caller's return from run().
  if (finished > 0 && done_.fetch_add(finished, std::memory_order_acq_rel) + finished == chunks_) {
    done_.notify_one();
  }
}

}  // namespace gauss
