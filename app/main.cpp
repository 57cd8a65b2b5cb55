// The program: installs the floating-point environment, creates the one window Gauss (whose
// create event sizes the tables for five equations), shows it centred and runs the event loop
// until it is closed. It reads no command line.
#include <QApplication>
#include <QString>

#include "solving/messages.h"
#include "solving/number_text.h"
#include "window/locale_settings.h"
#include "window/main_window.h"
#include "window/pictures.h"

int main(int argc, char* argv[]) {
  // Before anything computes: every number of the solve command is an x87 extended real.
  gauss::installFloatingPointEnvironment();

  // Qt sees the program's name only: its own options (-style, -reverse, -platform ...) would
  // otherwise change the window from the command line.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
  // The title of the task-bar entry and the caption of the error box come from the
  // executable's name; the window's own caption is its own.
  QApplication::setApplicationName(QString::fromStdString(
      gauss::applicationTitle(QCoreApplication::applicationFilePath().toStdString())));
#ifdef GAUSS_APP_ID
  // The installed desktop entry's name, so that the desktop matches the window to it.
  QGuiApplication::setDesktopFileName(QStringLiteral(GAUSS_APP_ID));
#endif
  QApplication::setWindowIcon(gauss::applicationIcon());
  gauss::installQtTranslations(app);

  // Reads the decimal separator first, then builds the window and runs FormCreate.
  gauss::TGauss Gauss;
  Gauss.showCentred();
  QApplication::exec();
  return 0;
}
