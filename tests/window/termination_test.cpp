// SIGTERM, SIGHUP and SIGINT end the program with status 0, through the event loop when it is
// free, and within the grace time when the window thread is stuck in long work (a huge text
// being laid out, say), which used to leave the program running for as long as the work took.
// Each case runs in a child process of its own (a death test), as the program would.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "window/termination.h"

namespace gauss {
namespace {

struct SignalCase {
  const char* name;
  int signal;
};

constexpr SignalCase Signals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};

// The program's start: a window, the signal handling of main(), the window shown. Without the
// watchdog, only the event loop can end it with status 0.
struct Program {
  explicit Program(bool watchdog) : app(argc, argv) {
    closeMainWindowOnTermination(&window);
    if (watchdog) {
      endProcessAfterTerminationGrace();
    }
    window.show();
  }
  int argc = 1;
  char name[8] = "program";
  char* argv[2] = {name, nullptr};
  QApplication app;
  QWidget window;
};

void signalSoon(int signal) {
  std::thread([signal] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), signal);
  }).detach();
}

class Termination : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
};

TEST_F(Termination, AFreeEventLoopClosesTheWindowAndEndsWithStatusZero) {
  for (const SignalCase& c : Signals) {
    EXPECT_EXIT(
        {
          Program program(false);
          signalSoon(c.signal);
          const int status = QApplication::exec();
          // Ended by the loop, with the window closed.
          std::_Exit(status == 0 && !program.window.isVisible() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

TEST_F(Termination, AWindowThreadBusyForAMinuteEndsWithinTheGraceTime) {
  for (const SignalCase& c : Signals) {
    EXPECT_EXIT(
        {
          Program program(true);
          signalSoon(c.signal);
          // Never back in the event loop: the work outlasts any test's patience.
          const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
          while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

TEST_F(Termination, ASecondSignalEndsAtOnce) {
  EXPECT_EXIT(
      {
        Program program(true);
        signalSoon(SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        kill(getpid(), SIGTERM);
        // Ended by the grace time alone, the process would still sleep here (until 450 ms,
        // the grace time ends at 600 ms) and end with status 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(TerminationGraceMs - 200));
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

// A save the user asked for is not cut off: while it holds the watchdog, the grace time does
// not end the process. The save here outlasts the grace time twice and ends the process itself
// while still holding it; ended by the watchdog, the status would be 0.
TEST_F(Termination, ASaveUnderWayIsNotCutOffByTheGraceTime) {
  EXPECT_EXIT(
      {
        Program program(true);
        const TerminationHold save;
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * TerminationGraceMs));
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace gauss
