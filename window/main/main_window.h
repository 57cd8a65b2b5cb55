// The program's one window, Gauss of class TGauss: the equation A * x = b laid out from left to
// right (FeldA, "*", FeldX, "=", FeldB), below it the dimension selector, the solve button and
// the example button. The window owns the solving layer's state (GaussCore) and only shows it
// and forwards events to its handlers, each through dispatch(), so an error that escapes a
// handler is shown and the window carries on.
//
//   TGauss window;                     // FormCreate has run: N = 5, tables for five equations
//   window.showCentred();
//   typing 7 into FeldA                -> FeldA [1, 1] holds "7"
//   click on Beispiel, then on Rechne  -> FeldX shows 3, -2 and 1; a screen reader hears
//                                         "X1 3, X2 -2, X3 1"
//
// Keys that act wherever the focus is in the window (window/main/main_window_keys.cpp):
//   Ctrl+Return, Ctrl+Enter     -> the solve command, as a click on Rechne
//   Ctrl+Tab, Ctrl+Shift+Tab    -> the next / previous control in tab order, also out of FeldA
//   F1                          -> a short help: the keys and the steps of a solve
//   Ctrl+R                      -> the window „Rechenweg“ for the tables as they are
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "solving/commands/gauss_core.h"
#include "solving/document/file_io.h"
#include "solving/document/system_file.h"
#include "window/base/locale_settings.h"
#include "window/base/qt_error_dialog.h"

class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;

namespace gauss {

class Announcer;
class RechenwegWindow;
class SpeedButton;
class SpinEdit;
class StringGrid;

class TGauss : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ClientWidth = 799;
  static constexpr int ClientHeight = 341;

  // `decimalPoint` reports the desktop's decimal point; it is read before any control exists
  // and again on every QEvent::LocaleChange.
  explicit TGauss(LocaleSettings::Source decimalPoint = systemDecimalPoint,
                  QWidget* parent = nullptr);
  ~TGauss() override;

  // Shows the window centred on the primary screen: left = (screen width - window width) / 2,
  // top likewise, neither below 0.
  void showCentred();

  GaussCore& core() { return core_; }
  const GaussCore& core() const { return core_; }

  // Systems in files (window/main/main_window_files.cpp, the format in
  // solving/document/system_file.h). Opens `path` into the tables, setting N to its rows, as one
  // step of undo ("Öffnen"); it is then the file that "Speichern" writes to. Reading and checking
  // run beside the event loop, with a progress dialog when they take long; a file at fault leaves
  // the tables as they were.
  void openFile(const QString& path);
  // The same for a name as the system has it, bytes that need not be UTF-8 (the command line).
  void openFile(const std::string& path);
  // Asks for a file to open (Ctrl+O).
  void open();
  // Writes the tables' N rows to the file last opened or saved, or asks as saveAs() does
  // (Ctrl+S).
  void save();
  // Asks for the file to write to and its type, „CSV“ or „CSV mit Semikolon (;)“
  // (Ctrl+Shift+S); "Speichern" then keeps that type, as it keeps the type a file was opened in.
  void saveAs();
  // How the window asks for a file: the desktop's file dialog, unless a test puts its own.
  enum class FileQuestion { Open, Save };
  using FileChooser = std::function<QString(FileQuestion question, const QString& suggestion)>;
  void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  // The system calls by which files are read and written; tests put their own (a disk that
  // fails, a read held back). The calls must outlive the window.
  void setFileCalls(const FileCalls& calls);
  // With a test's file chooser, the type a save is asked for; without one the dialog offers the
  // type of the file last opened or saved.
  using FileTypeChooser = std::function<FileType(FileType offered)>;
  void setFileTypeChooser(FileTypeChooser chooser) { chooseFileType_ = std::move(chooser); }

  // Takes back the last step of the tables' history (Ctrl+Z), or does again the last one taken
  // back (Ctrl+Y, Ctrl+Shift+Z); the cell where it happened becomes current. A large step runs
  // in steps, as a large paste does.
  void undo();
  void redo();

 private:
  // The constructor's phases, in their order: the window's own look (title, size, colours,
  // font); the controls, created in the order of the window's children; their names and
  // descriptions for assistive technology; the tab order; the handlers of clicks, keys typed
  // into FeldA, the grids' menus and the history.
  void setUpWindow();
  void makeControls();
  void describeControls();
  void orderTabs();
  void connectHandlers();
  // The window's own keys (window/main/main_window_keys.cpp): those that a focused control leaves.
  void keyPressEvent(QKeyEvent* e) override;
  // A file dropped onto the window opens.
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void saveTo(const std::string& path, FileType type);
  // `type`, for a save only, holds the type offered and receives the one chosen.
  QString askForFile(FileQuestion question, const QString& suggestion, FileType* type = nullptr);
  // The window's entries in the grids' context menus.
  void extendGridMenu(QMenu& menu);
  void replay(bool undoing);
  // Closes an open cell editor, so that its session is a step of its own before the next one.
  void finishEditing();

  // The click on Rechne: RechneClick inside the click for a small system; for a large one the
  // same command with its middle on the worker threads while the event loop goes on, the window
  // taking no input, a progress dialog after half a second and "Abbrechen" to stop it.
  void solve();
  // Tells assistive technology what the solve just written into FeldX says.
  void announceSolution();
  // Opens the window „Rechenweg“ for the tables as they are now (window/main/rechenweg_window.cpp).
  void showRechenweg();
  // Binds the keys that act wherever the focus is, as shortcuts of the window.
  void bindKeys();
  // Ctrl+Tab: the focus to the next (previous) control in tab order, from wherever it is; out
  // of a grid its cell editor is closed first, as leaving the grid by the mouse does.
  void focusNeighbour(bool backwards);
  // F1: the help in a dialog of short lines, which a screen reader reads as it opens; Escape or
  // "Schließen" closes it, and the focus is back where it was.
  void showHelp();

  QtErrorDialog errorDialog_;
  GaussCore core_{errorDialog_};
  LocaleSettings localeSettings_;

  StringGrid* FeldA = nullptr;
  SpinEdit* SpinEditN = nullptr;
  QLabel* LabelMal = nullptr;
  StringGrid* FeldX = nullptr;
  QLabel* Label1 = nullptr;
  StringGrid* FeldB = nullptr;
  QLabel* Label2 = nullptr;
  SpeedButton* Rechne = nullptr;
  QPushButton* Beispiel = nullptr;
  Announcer* announcer_ = nullptr;
  RechenwegWindow* rechenweg_ = nullptr;

  // The file last opened or saved, where "Speichern" writes, as the bytes of its name, and the
  // type it keeps.
  std::string currentFile_;
  FileType currentType_ = FileType::Csv;
  const FileCalls* fileCalls_ = &FileCalls::system();
  FileChooser chooseFile_;
  FileTypeChooser chooseFileType_;
};

// The face every text of the window uses: "MS Sans Serif" where it is installed, otherwise a
// sans-serif face (DejaVu Sans on Debian), which the window condenses so that every label
// ends before the control beside it.
QString windowFontFamily();

// Qt hands a window's palette down to every child, and the style shades scroll bars, frames,
// separators, grid lines and button outlines from the window colour: the main window's green
// would tint them all. A control takes back the desktop's window colour for itself and its
// parts; only the labels, which stand on the green, keep it.
void keepDesktopColours(QWidget* control);

}  // namespace gauss
