// The program: installs the floating-point environment, creates the one window Gauss (whose
// create event sizes the tables for five equations), shows it centred and runs the event loop
// until it is closed. A file named on the command line (gauss FILE, as the desktop starts it
// for a file) is opened once the window is shown; --help, --version and a misused command line
// (app/command_line.h) end the program before any window exists.
#include <QApplication>
#include <QString>
#include <QTimer>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "solving/number_text.h"
#include "window/error_display.h"
#include "window/locale_settings.h"
#include "window/main_window.h"
#include "window/paint_threads.h"
#include "window/pictures.h"
#include "window/termination.h"

namespace {

// While the application object is being made, Qt's messages are held back: when no display can
// be opened, Qt would print English lines and abort (a core file); instead the program says in
// German which display it could not open and ends with status 1. When start-up succeeds, the
// held messages go out as Qt would have printed them.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
QtMessageHandler qtMessageHandler = nullptr;
std::vector<HeldMessage> heldMessages;
const char* programName = "gauss";

void holdStartUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The xcb platform's words for a display it cannot open; the name follows them.
  static const QString noDisplay = QStringLiteral("could not connect to display");
  if (type != QtFatalMsg) {
    heldMessages.push_back({type, context.category != nullptr ? context.category : "", text});
    return;
  }
  QString display;
  bool displayFailed = false;
  for (const HeldMessage& held : heldMessages) {
    if (held.text.startsWith(noDisplay)) {
      displayFailed = true;
      display = held.text.mid(noDisplay.size()).trimmed();
    }
  }
  QString message;
  if (displayFailed && display.isEmpty()) {
    message = QStringLiteral(
                  "%1: Keine Anzeige angegeben (DISPLAY ist %2); das Programm "
                  "braucht eine grafische Oberfläche.\n")
                  .arg(QString::fromLocal8Bit(programName), qEnvironmentVariableIsSet("DISPLAY")
                                                                ? QStringLiteral("leer")
                                                                : QStringLiteral("nicht gesetzt"));
  } else if (displayFailed) {
    message = QStringLiteral("%1: Die Anzeige „%2“ lässt sich nicht öffnen.\n")
                  .arg(QString::fromLocal8Bit(programName), display);
  } else {
    // Another platform failed: the German line, then what Qt said about it.
    message = QStringLiteral("%1: Die grafische Oberfläche lässt sich nicht starten.\n")
                  .arg(QString::fromLocal8Bit(programName));
    for (const HeldMessage& held : heldMessages) {
      message += held.text + QLatin1Char('\n');
    }
    message += text + QLatin1Char('\n');
  }
  std::fputs(message.toUtf8().constData(), stderr);
  // No abort, so no core file: the program simply could not start.
  std::_Exit(1);
}

void releaseStartUpMessages() {
  qInstallMessageHandler(qtMessageHandler);
  for (const HeldMessage& held : heldMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
    qt_message_output(held.type, context, held.text);
  }
  heldMessages.clear();
}

// --help, --version and a misused command line end the program here, before Qt is started,
// so they need no display; otherwise the file to open, if one is named.
std::optional<std::string> readCommandLine(int argc, char* argv[]) {
  const gauss::CommandLine line = gauss::parseCommandLine(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
  switch (line.action) {
    case gauss::CommandLine::Action::Run:
      return line.file;
    case gauss::CommandLine::Action::Misuse:
      std::fprintf(stderr, "%s: %s\n\n%s", programName, line.error.c_str(),
                   gauss::usageText(programName).c_str());
      std::exit(gauss::ExitMisuse);
    case gauss::CommandLine::Action::Help:
    case gauss::CommandLine::Action::Version: {
      const std::string text = line.action == gauss::CommandLine::Action::Help
                                   ? gauss::usageText(programName)
                                   : gauss::versionText();
      // A full disk or a closed pipe must not pass for a printed text.
      if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        const int error = errno;
        // The C library's words for the fault in the user's language, where it has them.
        std::setlocale(LC_MESSAGES, "");
        std::fprintf(stderr, "%s: Schreibfehler: %s\n", programName, std::strerror(error));
        std::exit(1);
      }
      std::exit(0);
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything computes: every number of the solve command is an x87 extended real.
  gauss::installFloatingPointEnvironment();

  if (argc > 0) {
    const char* slash = std::strrchr(argv[0], '/');
    programName = slash != nullptr ? slash + 1 : argv[0];
  }
  const std::optional<std::string> file = readCommandLine(argc, argv);

  // Qt sees the program's name only: its own options (-style, -reverse, -platform ...) would
  // otherwise change the window from the command line.
  int qtArgc = argc > 0 ? 1 : 0;
  if (!gauss::keepPaintingThread()) {
    std::fputs((std::string(programName) +
                ": Das System gibt keinen Thread her (die Grenze der Prozesse, ulimit -u, ist "
                "erreicht); ohne ihn lässt sich das Fenster nicht zeichnen.\n")
                   .c_str(),
               stderr);
    return 1;
  }
  qtMessageHandler = qInstallMessageHandler(holdStartUpMessage);
  QApplication app(qtArgc, argv);
  releaseStartUpMessages();
  // The title of the task-bar entry and the caption of the error box come from the
  // executable's name; the window's own caption is its own.
  gauss::setApplicationTitle();
  // The installed desktop entry's name, so that the desktop matches the window to it.
  QGuiApplication::setDesktopFileName(QStringLiteral(GAUSS_APP_ID));
  QApplication::setWindowIcon(gauss::applicationIcon());
  gauss::installQtTranslations(app);

  // Reads the decimal separator first, then builds the window and runs FormCreate.
  gauss::TGauss Gauss;
  gauss::closeMainWindowOnTermination(&Gauss);
  gauss::endProcessAfterTerminationGrace();
  Gauss.showCentred();
  if (file) {
    // From the event loop, as any event: an error is shown once the window is up, and start-up
    // goes on with the tables as they were.
    // The name's bytes as they are: a name that is no UTF-8 is still the file's.
    const std::string path = *file;
    QTimer::singleShot(0, &Gauss,
                       [&Gauss, path] { gauss::dispatch([&] { Gauss.openFile(path); }); });
  }
  QApplication::exec();
  return 0;
}
