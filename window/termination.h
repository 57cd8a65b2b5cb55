// The end of the session reaches the program as SIGTERM or SIGHUP. Left to their default,
// either kills it on the spot (status 143 or 129, a long operation cut off mid-step); instead
// they close the main window through the event loop, as its close box does, so the program
// ends with status 0, also while a long operation runs (window/long_operation.h).
//
//   closeMainWindowOnTermination(&window);   // once, before the event loop runs
//   kill -TERM <pid>                         -> the window closes, exit status 0
#pragma once

class QWidget;

namespace gauss {

// Installs the handlers for SIGTERM and SIGHUP. The handler only writes a byte into a pipe
// (all a signal handler may safely do); the event loop reads it, closes `mainWindow` and tells
// the application to quit, which also ends every nested event loop.
void closeMainWindowOnTermination(QWidget* mainWindow);

}  // namespace gauss
