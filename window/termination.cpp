#include "window/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>

namespace gauss {

namespace {

// The pipe's ends; written only by the handler, read only by the event loop.
int signalPipe[2] = {-1, -1};
// The window a signal closes: the latest one given.
QPointer<QWidget> target;

extern "C" void onTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds an unread request; one is enough.
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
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
}

}  // namespace gauss
