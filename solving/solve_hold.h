// A place where a solve's work waits before it reads the first cell, for the tests that must act
// while a command still runs (cancel it, close the window, press its buttons, paste over the
// cells it reads): how long the work lasts is then the test's to decide, not the machine's
// speed. The program installs nothing, and a solve passes the place at the cost of one load.
//
//   struct Latch : SolveHold { void wait(const std::atomic<bool>& cancelled) override; };
//   Latch latch;
//   installSolveHold(&latch);    // the next SolveJob::compute waits in latch.wait() first
//   ...                          // the test acts while the command holds the state
//   installSolveHold(nullptr);   // after the command has returned
//
// tests/window/solve_latch.h is the latch the tests use.
#pragma once

#include <atomic>

namespace gauss {

class SolveHold {
 public:
  // Called on the thread that runs SolveJob::compute, before the conversions; the work goes on
  // when it returns. It must return soon once `cancelled` is set: a cancel, or the end of the
  // program, waits for the worker.
  virtual void wait(const std::atomic<bool>& cancelled) = 0;

 protected:
  ~SolveHold() = default;
};

// Installed before the solve starts and removed after it has returned: the thread that runs the
// work starts after the installation, which it therefore sees. Defined in solve.cpp, one for the
// process; the program exports it by name, so that a library the end-to-end tests preload
// (tests/e2e/solve_hold_preload.cpp) can install a hold in the built program.
extern std::atomic<SolveHold*> installedSolveHold;

inline void installSolveHold(SolveHold* hold) {
  installedSolveHold.store(hold, std::memory_order_release);
}

inline void passSolveHold(const std::atomic<bool>& cancelled) {
  if (SolveHold* hold = installedSolveHold.load(std::memory_order_acquire)) {
    hold->wait(cancelled);
  }
}

}  // namespace gauss
