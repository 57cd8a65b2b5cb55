// A latch that holds the next long solve's work before it reads a cell, until the test lets it
// go or the solve is cancelled: a test of "while the command runs" then holds on the fastest
// machine, and ends as soon as it has acted.
//
//   SolveLatch latch;                       // installed for the scope
//   clickRechne();                          // inside: QTRY_VERIFY(latch.reached()); act; ...
//   latch.release();                        // the work goes on (or a cancel ends the wait)
//   latch.reached() -> true                 // a worker waited in it
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "solving/solve_hold.h"

namespace gauss::testing {

class SolveLatch final : public SolveHold {
 public:
  SolveLatch() { installSolveHold(this); }
  // The command has returned (it joins its worker), so no thread waits here any more.
  ~SolveLatch() {
    release();
    installSolveHold(nullptr);
  }
  SolveLatch(const SolveLatch&) = delete;
  SolveLatch& operator=(const SolveLatch&) = delete;

  // Whether a solve's worker has come to the latch (and may still be waiting in it).
  bool reached() const { return reached_.load(std::memory_order_acquire); }

  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  void wait(const std::atomic<bool>& cancelled) override {
    reached_.store(true, std::memory_order_release);
    // A minute only a fault reaches (a cancel that never arrives): the work then goes on, and
    // the test sees the solve it should have stopped, instead of hanging until CTest ends it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock<std::mutex> lock(mutex_);
    // The cancel is a plain flag that nobody notifies, so it is looked at every millisecond.
    while (!released_ && !cancelled.load(std::memory_order_relaxed) &&
           std::chrono::steady_clock::now() < deadline) {
      changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::atomic<bool> reached_{false};
};

}  // namespace gauss::testing
