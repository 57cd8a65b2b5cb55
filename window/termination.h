// The end of the session reaches the program as SIGTERM or SIGHUP, and Ctrl+C in the terminal
// that started it as SIGINT. Left to their default, each kills it on the spot (status 143, 129
// or 130, a long operation cut off mid-step); instead they close the main window through the
// event loop, as its close box does, so the program ends with status 0, also while a long
// operation runs (window/long_operation.h). When the window thread cannot get there in time (it
// is laying out a huge text, or blocked in long work), the program's watchdog thread ends the
// process with status 0 half a second after the signal, and at once on a second signal; a save
// the user asked for holds the watchdog until it is finished (a TerminationHold), so that the
// file is written, or its fault said, before the program ends.
//
//   closeMainWindowOnTermination(&window);   // once, before the event loop runs
//   endProcessAfterTerminationGrace();       // the program's main() only
//   kill -TERM <pid>                         -> the window closes, exit status 0
//   kill -TERM <pid> while the window thread is busy for a minute
//                                            -> the process ends after 0.5 s, exit status 0
#pragma once

class QWidget;

namespace gauss {

// How long the window thread has to end the program itself after the signal.
constexpr int TerminationGraceMs = 500;

// Installs the handlers for SIGTERM, SIGHUP and SIGINT. The handler only writes a byte into a
// pipe (all a signal handler may safely do); the event loop reads it, closes `mainWindow` and
// tells the application to quit, which also ends every nested event loop.
void closeMainWindowOnTermination(QWidget* mainWindow);

// Starts the watchdog: from the first of those signals on, the process has TerminationGraceMs
// to end by itself, then it is ended with status 0; a second signal ends it at once. For the
// program, whose end the signal asks for; not for a test that goes on after the window closed.
void endProcessAfterTerminationGrace();

// While one lives, the watchdog does not end the process at the end of the grace time, only
// once the last hold is gone (or at a second signal). On the window's thread, around work that
// must not be cut off: a save the user asked for.
class TerminationHold {
 public:
  TerminationHold();
  ~TerminationHold();
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
};

// Whether a TerminationHold lives now: what the watchdog waits for.
bool terminationHeld();

}  // namespace gauss
