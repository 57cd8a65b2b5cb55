#include "window/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace gauss {

namespace {

// The pipes' ends; written only by the handler, read by the event loop and by the watchdog.
int signalPipe[2] = {-1, -1};
int watchdogPipe[2] = {-1, -1};
// The window a signal closes: the latest one given.
QPointer<QWidget> target;
// The holds alive; read by the watchdog.
std::atomic<int> holds{0};

extern "C" void onTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds an unread request; one is enough.
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  [[maybe_unused]] const ssize_t watched = write(watchdogPipe[1], &byte, 1);
  errno = savedErrno;
}

// Waits for the first signal, then gives the window thread TerminationGraceMs to end the
// program; a second signal or the end of the grace time ends it here, the latter once no save
// holds it any longer. The status is the one the window's own way out gives.
void watchForTermination() {
  char byte = 0;
  while (read(watchdogPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  pollfd again = {watchdogPipe[0], POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&again, 1, TerminationGraceMs)) < 0 && errno == EINTR) {
  }
  // A save under way ends first: looked at every few milliseconds, as cheaply as a thread
  // that does nothing else can.
  constexpr int HoldPollMs = 10;
  while (ready == 0 && terminationHeld()) {
    ready = poll(&again, 1, HoldPollMs);
  }
  _exit(0);
}

}  // namespace

void closeMainWindowOnTermination(QWidget* mainWindow) {
  target = mainWindow;
  if (signalPipe[0] >= 0) {
    return;
  }
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;  // without the pipe the signals keep their default: the program still ends
  }

  auto* notifier =
      new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (target) {
      target->close();
    }
    // Closed by the program, the window asks nothing; whatever dialog is still open (an error
    // box with its own event loop) ends with the application.
    QCoreApplication::quit();
  });

  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void endProcessAfterTerminationGrace() {
  if (watchdogPipe[0] >= 0) {
    return;
  }
  // The watchdog blocks on its end; the handler's end never blocks. Until both exist the
  // handler's write to it fails harmlessly.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return;
  }
  if (fcntl(ends[1], F_SETFL, O_NONBLOCK | fcntl(ends[1], F_GETFL)) != 0) {
    close(ends[0]);
    close(ends[1]);
    return;
  }
  watchdogPipe[0] = ends[0];
  watchdogPipe[1] = ends[1];
  // It lives as long as the process; it touches nothing but its pipe.
  std::thread(watchForTermination).detach();
}

TerminationHold::TerminationHold() {
  holds.fetch_add(1, std::memory_order_relaxed);
}

TerminationHold::~TerminationHold() {
  holds.fetch_sub(1, std::memory_order_release);
}

bool terminationHeld() {
  return holds.load(std::memory_order_acquire) > 0;
}

}  // namespace gauss
