// Preloaded into the built program by the end-to-end tests (LD_PRELOAD, see
// xvfb_session.SolveHold): every solve that runs on a worker thread waits before it reads a
// cell until the test lets it go, so a test that acts during a long solve (presses, pastes, a
// screen reader's reading of the progress dialog) meets it still running on any machine.
//
// The test names a folder of its own in GAUSS_TEST_SOLVE_HOLD. The k-th held solve (k = 1, 2,
// ...) creates "held-k" there when it begins to wait, and goes on once "release-k" exists or
// the solve is cancelled. A solve inside the click runs on the window's thread and is not held:
// the window would stop with it.
//
//   GAUSS_TEST_SOLVE_HOLD=/tmp/t LD_PRELOAD=libgauss_solve_hold.so gauss
//   ... Rechne clicked at N = 2000 -> /tmp/t/held-1 appears, the progress dialog shows
//   touch /tmp/t/release-1          -> the solve goes on and FeldX is written
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "solving/solve_hold.h"

namespace {

class FileHold final : public gauss::SolveHold {
 public:
  explicit FileHold(std::string folder) : folder_(std::move(folder)) {}

  void wait(const std::atomic<bool>& cancelled) override {
    if (syscall(SYS_gettid) == getpid()) {
      return;
    }
    const int k = held_.fetch_add(1) + 1;
    if (std::FILE* f = std::fopen(path("held", k).c_str(), "w")) {
      std::fclose(f);
    }
    const std::string release = path("release", k);
    // Two minutes only a test that never releases reaches; the solve then goes on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    struct stat seen {};
    while (stat(release.c_str(), &seen) != 0 && !cancelled.load(std::memory_order_relaxed) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  std::string path(const char* what, int k) const {
    return folder_ + "/" + what + "-" + std::to_string(k);
  }

  std::string folder_;
  std::atomic<int> held_{0};
};

// Installed as the library is loaded, before the program's main() runs. The program's hold is
// looked up by name: the library is preloaded into every program the test starts on the way
// (taskset), which have none.
__attribute__((constructor)) void installFileHold() {
  const char* folder = std::getenv("GAUSS_TEST_SOLVE_HOLD");
  void* installed = dlsym(RTLD_DEFAULT, "_ZN5gauss18installedSolveHoldE");
  if (folder != nullptr && installed != nullptr) {
    static FileHold hold{folder};
    static_cast<std::atomic<gauss::SolveHold*>*>(installed)->store(&hold,
                                                                   std::memory_order_release);
  }
}

}  // namespace
