// What assistive technology (AT-SPI through Qt's accessibility) sees of the program's own
// widgets, where Qt's plain interfaces would say too little or the wrong thing:
//
//   the main window TGauss     -> a frame (Qt would announce a plain QWidget as a filler)
//   the error dialog's window  -> an alert, read out as it appears, like a message box
//   the selector SpinEdit      -> one spin button with its value and text; its text box is a
//                                 part of it, no object of its own (window/spin_edit_accessible.h)
//   a StringGrid               -> a table of its body cells (window/grid_accessible.h)
//   a grid's CellEditor        -> an editable text (window/cell_editor_accessible.h)
//   the Announcer              -> a notification, read out as it appears
#pragma once

class QWidget;

namespace gauss {

// Installs the one factory that gives those widgets their interfaces, once, from the top: the
// main window's constructor, and each test that builds such widgets without it. Called before
// the first of them exists, or Qt caches its plain interface for good; idempotent.
void installAccessibilityFactory();

// Tells assistive technology that `window` is the active window again and where its focus is,
// as a focus change: once `window` is active, now or at its next activation. After a file
// dialog Qt may take the window as active before the window system says so and then tell
// assistive technology nothing (Qt passes on only the window system's own activations): a
// screen reader then knows no active window and no focus, and says nothing more for any key.
//
//   file dialog closed by Return in its name box -> Orca: "Gaussverfahren … Rahmen",
//                                                    "Koeffizienten A", the current cell
void reannounceActiveWindow(QWidget& window);

}  // namespace gauss
