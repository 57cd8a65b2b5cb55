// The modal error dialog that the solve command opens for "keine Lösung!": caption "Fehler",
// the error icon, the message exactly as given, one "OK" that is default and escape button,
// centred by its outer frame on the main window's screen, no sound.
//
//   QtErrorDialog dialog(&mainWindow);
//   dialog.showError("keine Lösung!");   // returns when OK, Enter or Escape has closed it
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "solving/commands/error_dialog.h"

namespace gauss {

// The dialog's window. Assistive technology sees it as an alert (the accessibility factory
// gives it that role) and is told when it appears.
class ErrorDialogWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ErrorDialogWindow(QWidget* owner);

 private:
  void showEvent(QShowEvent* event) override;
};

class QtErrorDialog : public ErrorDialog {
 public:
  explicit QtErrorDialog(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
  void setMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }
  void showError(std::string_view message) override;

 private:
  QPointer<QWidget> mainWindow_;
};

}  // namespace gauss
