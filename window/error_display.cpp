#include "window/error_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "solving/errors.h"
#include "solving/messages.h"
#include "solving/state_lease.h"
#include "window/frame_extents.h"

namespace gauss {

namespace {

// How many dispatch() calls are running in the current event loop level. Only the call that
// finds it at zero catches; the inner ones let the error end their callers too.
int dispatchDepth = 0;

class DepthGuard {
 public:
  DepthGuard() { ++dispatchDepth; }
  ~DepthGuard() { --dispatchDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

ModalLoopScope::ModalLoopScope() : savedDepth_(dispatchDepth) {
  dispatchDepth = 0;
}

ModalLoopScope::~ModalLoopScope() {
  dispatchDepth = savedDepth_;
}

void runModalLoop(const std::function<void()>& loop) {
  const QPointer<QWidget> previous = QApplication::activeWindow();
  {
    ModalLoopScope scope;
    loop();
  }
  // Not every window manager hands the activation back to the window the dialog came from; on
  // activation Qt gives the focus back to the control that had it.
  if (previous && previous->isVisible()) {
    previous->activateWindow();
  }
}

void dispatch(const std::function<void()>& handler) {
  // While a long command holds the state, whatever asks for a handler (input that slipped past
  // the long operation's filter, a menu entry, an accessible action, a timer) is refused whole,
  // so that nothing half-runs.
  if (StateLease::heldByCommand()) {
    return;
  }
  if (dispatchDepth > 0) {
    DepthGuard guard;
    handler();
    return;
  }

  // The box is opened after the handler's frames are gone, outside the catch blocks, so its
  // event loop never runs while an exception is in flight.
  std::optional<std::string> message;
  try {
    DepthGuard guard;
    handler();
  } catch (const std::bad_alloc&) {
    message = "Zu wenig Arbeitsspeicher";
  } catch (const GaussError& error) {
    message = error.message();
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    // Nothing may unwind into Qt's event loop, whatever was thrown.
    message = "Unbekannter Fehler";
  }
  if (message) {
    showErrorDisplay(*message);
  }
}

namespace {

// The message as the box shows it: a run without spaces longer than a line (a path of 40,000
// characters) and a message of pages keep their start and end around an ellipsis, so that the
// box fits the screen and still names the file.
QString fittingTheScreen(QString text) {
  constexpr qsizetype LongestRun = 160;
  constexpr qsizetype LongestText = 2000;
  QString shown;
  qsizetype runStart = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i].isSpace()) {
      const QStringView run = QStringView(text).mid(runStart, i - runStart);
      if (run.size() > LongestRun) {
        shown += run.left(LongestRun / 2);
        shown += QStringLiteral("…");
        shown += run.right(LongestRun / 2);
      } else {
        shown += run;
      }
      if (i < text.size()) {
        shown += text[i];
      }
      runStart = i + 1;
    }
  }
  if (shown.size() > LongestText) {
    shown = shown.left(LongestText / 2) + QStringLiteral(" … ") + shown.right(LongestText / 4);
  }
  return shown;
}

}  // namespace

void showErrorDisplay(std::string_view message) {
  const std::string text = withFullStop(message);
  // Parented to the active window so that it opens over it.
  const QPointer<QWidget> previous = QApplication::activeWindow();
  QMessageBox box(
      QMessageBox::Critical, QCoreApplication::applicationName(),
      fittingTheScreen(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))),
      QMessageBox::Ok, previous.data());
  box.setObjectName(QStringLiteral("ErrorDisplay"));
  // Every window of the program is blocked, not only the parent.
  box.setWindowModality(Qt::ApplicationModal);
  // QMessageBox plays no sound of its own on X11 and nothing here asks for one.
  runMessageBox(box);
}

int runMessageBox(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  // The main window sets its own font; the box keeps the desktop's message font.
  box.setFont(QApplication::font("QMessageBox"));
  const QWidget* parent = box.parentWidget();
  if (QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
    centreByFrameOnShow(box, screen->availableGeometry());
  }
  int result = 0;
  runModalLoop([&] { result = box.exec(); });
  return result;
}

void setApplicationTitle() {
  QApplication::setApplicationName(QString::fromStdString(
      applicationTitle(QCoreApplication::applicationFilePath().toStdString())));
}

}  // namespace gauss
