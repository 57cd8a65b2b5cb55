// The one owner of a thread that works beside the window's event loop: a long solve, the
// Rechenweg's long work, a file read or written. The window's thread starts it, looks at done()
// between turns of its loop and ends it with finish(), which hands on the work's error there,
// where dispatch() shows it. The release store of done() is the worker's last act and finish()
// joins before the caller reads what the work made, so the hand-over needs no other
// synchronisation. Not Qt's thread pool: its threads also paint (the raster engine hands them
// parts of large fills), and its hand-offs are out of a thread sanitizer's sight.
//
//   BesideThread work([&] { job.compute(monitor); });
//   work.started() -> false where the system gives no thread (a process limit, no address space
//                     for a stack): the caller does the work itself or reports it
//   while (!work.done()) { /* a turn of the event loop */ }
//   work.finish();   // joined; the work's exception, if any, is thrown here
//
// The destructor joins, so no worker outlives what it works on.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace gauss {

class BesideThread {
 public:
  explicit BesideThread(std::function<void()> run) : run_(std::move(run)) {
    try {
      thread_ = std::thread([this] {
        try {
          run_();
        } catch (...) {
          error_ = std::current_exception();
        }
        done_.store(true, std::memory_order_release);
      });
    } catch (const std::system_error&) {
    }
  }
  ~BesideThread() { join(); }
  BesideThread(const BesideThread&) = delete;
  BesideThread& operator=(const BesideThread&) = delete;

  bool started() const { return thread_.joinable() || done(); }
  bool done() const { return done_.load(std::memory_order_acquire); }
  void join() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  // Waits for the end and throws the work's error.
  void finish() {
    join();
    if (error_) {
      std::rethrow_exception(std::exchange(error_, nullptr));
    }
  }

 private:
  std::function<void()> run_;
  std::atomic<bool> done_{false};
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace gauss
