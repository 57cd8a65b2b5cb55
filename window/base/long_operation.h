// Long work on the window's own thread without freezing it: the work is cut into short turns
// that a nested event loop calls one after the other, so the window repaints, the session can
// end the program and the user can cancel between two turns.
//
//   int done = 0;
//   runLongOperation(&window, {.label = "Zellen werden eingefügt …", .caption = "Zellen einfügen",
//                              .cancellable = false, .progressMaximum = 2000},
//                    [&](int& progress) { progress = ++done; return done == 2000; }, 0)
//     -> LongOperationEnd::Finished after 2000 turns
//
// While it runs, it holds a writing lease on the state (solving/document/state_lease.h): only its
// own turns change the tables, N or the selector, and dispatch() runs no handler. No window of the
// program takes user input but its progress dialog and a popup menu already open (which can
// still be closed; its entries are refused by dispatch()): mouse, keys, wheel, shortcuts,
// context menus and tooltips are held back by an application-wide event filter. The
// window is neither disabled nor blocked by a modal window, for either would take something
// away: disabling moves the keyboard focus off its control and closes an open cell editor, and
// a modal window makes Qt refuse the close command of the main window, which must end the
// program even now. So the keyboard focus and an open cell editor stay as they were, the
// window repaints, and its close command still works.
//
// After 500 ms a progress dialog appears: the caption, the label, a progress bar over
// 0..progressMaximum showing the last progress value, and "Abbrechen" and a close box when the
// work may be cancelled. It is a normal top-level dialog, transient for the main window and not
// modal in Qt's sense, so assistive technology reaches its progress bar and button like any
// dialog's. To the user it is modal all the same: the window manager is told so before it is
// mapped, it is centred by its frame as every window of the program is, a click on the main
// window brings it forward with the keyboard, and Escape cancels wherever it is typed. A busy
// pointer shows over the program's windows while the work runs.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace gauss {

struct LongOperationOptions {
  QString label;            // e.g. "Gleichungssystem wird gelöst …"
  QString caption;          // the dialog's own, e.g. "Gleichungssystem lösen"
  bool cancellable = true;  // a button "Abbrechen"; Escape and the dialog's close box cancel too
  int progressMaximum = 0;  // progress bar range 0..max
};

enum class LongOperationEnd { Finished, Cancelled, ApplicationQuit };

// How long the work runs before the progress dialog appears: a short operation shows none.
constexpr int LongOperationDialogDelayMs = 500;

// Runs a nested event loop that calls `turn(progressValue)` again and again (every
// `turnIntervalMs`, 0 = as fast as the loop allows) until it returns true (Finished), the user
// cancels (Cancelled), or the main window is closed / the application is told to quit
// (ApplicationQuit). After an end other than Finished, `turn` is not called again. Each call
// must return within about 20 ms: the window only lives between two turns.
//
// An exception thrown by `turn` ends the loop and leaves runLongOperation once the loop and the
// dialog are gone, so it reaches the caller's dispatch() as if `turn` had been called directly.
// The loop runs in a ModalLoopScope: an error of a handler entered meanwhile (the dialog's
// button) is shown by that handler's own dispatch.
LongOperationEnd runLongOperation(QWidget* mainWindow, const LongOperationOptions& options,
                                  const std::function<bool(int& progressValue)>& turn,
                                  int turnIntervalMs);

// Work that each call of `advance` takes a little further (a paste, an undo, a file read into
// the tables), run as a long operation that cannot be cancelled, since half of it is no state
// to leave the tables in: each turn of the loop calls `advance` for about 10 ms, until it
// returns true. `perMille` tells the part done so far, 0..1000. `caption` and `label` are the
// dialog's.
//
//   runInTimeSlices(&window, "Zellen einfügen", "Zellen werden eingefügt …",
//                   [&] { return paster.advance(1024); },
//                   [&] { return int(paster.rowsDone() * 1000 / paster.rowCount()); });
LongOperationEnd runInTimeSlices(QWidget* mainWindow, const QString& caption, const QString& label,
                                 const std::function<bool()>& advance,
                                 const std::function<int()>& perMille);

// Work on a thread of its own beside the window's event loop (window/base/beside_thread.h), run
// as a long operation (a long solve, the way of a long solve): the thread starts, the loop shows
// `progress()` every `intervalMs` and ends when `work` has returned, the user cancels or the
// program ends. Whatever ends it, `cancel` is called and the thread joined before this returns,
// so the work never outlives its caller's data; Finished means that `work` ran to its end, and
// an exception of `work` is thrown again here. Throws std::system_error when the system gives no
// thread.
//
//   runBesideEventLoop(&window, options, [&] { job.compute(monitor); },
//                      [&] { monitor.cancelled = true; },
//                      [&] { return solveProgress(monitor, n); }, 3)
//     -> Finished once compute() has returned
LongOperationEnd runBesideEventLoop(QWidget* mainWindow, const LongOperationOptions& options,
                                    const std::function<void()>& work,
                                    const std::function<void()>& cancel,
                                    const std::function<int()>& progress, int intervalMs);

// Runs `then` once no long command holds the state (StateLease::heldByCommand()): at once when
// none does, otherwise from the event loop of `widget`'s window after the last one has ended. For
// what the user did just before a long command began (a file dropped), which must not be lost
// without a word.
void whenNoLongOperation(QWidget* widget, std::function<void()> then);

}  // namespace gauss
