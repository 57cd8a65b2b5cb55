// The outermost event dispatch and the system-wide error display. Every event that reaches a
// handler of the solving layer goes through dispatch(); an error that escapes the handler is
// caught there, and only there (Qt's widget libraries are built without exceptions, so nothing
// may unwind through them), and shown in a message box with the application title as caption.
// Nested dispatches (a handler calling another) let the error pass to the outermost one, so an
// error in SpinEditNChange called from BeispielClick ends BeispielClick too.
//
//   dispatch([&] { core.RechneClick(&rechne); });  // "'' ist kein gültiger Gleitkommawert."
#pragma once

#include <functional>
#include <string_view>

class QMessageBox;

namespace gauss {

// Runs `handler`; at the outermost level catches every exception and shows it. While a long
// command holds the state (solving/state_lease.h) it does not run `handler` at all: every new
// way into a handler passes here and is refused then without further ado.
void dispatch(const std::function<void()>& handler);

// Marks a modal dialog's nested event loop (the error dialog, the error display): an event
// dispatched while it runs is outermost again and shows its own error, instead of letting it
// unwind through the dialog's exec() and Qt's event delivery.
//
//   { ModalLoopScope loop; dialog.exec(); }
class ModalLoopScope {
 public:
  ModalLoopScope();
  ~ModalLoopScope();
  ModalLoopScope(const ModalLoopScope&) = delete;
  ModalLoopScope& operator=(const ModalLoopScope&) = delete;

 private:
  int savedDepth_ = 0;
};

// How every modal window of the program runs: `loop` (a dialog's exec(), a nested event loop
// and its tidying up) inside a ModalLoopScope, then the window that was active before is made
// active again, with the focus on its previous control, whatever the window manager does.
//
//   runModalLoop([&] { dialog.exec(); });
void runModalLoop(const std::function<void()>& loop);

// Runs a message box of the program (an error, a question, the help) as every one runs: its
// text plain (a cell's "<b>1</b>" is no markup) in the desktop's message font, centred by its
// outer size on the screen of its parent, modal through runModalLoop(). Returns exec()'s
// result, the button clicked.
int runMessageBox(QMessageBox& box);

// Shows `message` with the full-stop rule in the desktop's message box: caption
// QCoreApplication::applicationName() (the application title), error icon, one OK button.
void showErrorDisplay(std::string_view message);

// Names the application after its executable, as applicationTitle() derives the title
// ("/usr/bin/gauss" -> "gauss"): the caption of the error display and the task bar's title.
// main() calls it once, as do the tests and benchmarks whose error boxes must look the same.
void setApplicationTitle();

}  // namespace gauss
