#include "window/base/long_operation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "solving/document/state_lease.h"
#include "window/base/beside_thread.h"
#include "window/base/error_display.h"
#include "window/base/frame_extents.h"

namespace gauss {

namespace {

// Everything by which the user acts on a window. Paint, resize, expose, focus and close
// events are not among them: the window must go on repainting, keep its focus and stay
// closable.
bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
    case QEvent::StatusTip:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
      return true;
    default:
      return false;
  }
}

class ProgressDialog : public QDialog {
 public:
  ProgressDialog(QWidget* owner, const LongOperationOptions& options, std::function<void()> cancel,
                 std::function<bool()> ending)
      // Caption and, when the work may be cancelled, a close box: no help, minimise or
      // maximise button.
      : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint |
                           (options.cancellable ? Qt::WindowCloseButtonHint : Qt::Widget) |
                           Qt::MSWindowsFixedSizeDialogHint),
        cancellable_(options.cancellable),
        cancel_(std::move(cancel)),
        ending_(std::move(ending)) {
    setObjectName(QStringLiteral("LongOperationDialog"));
    setWindowTitle(options.caption);
    setAccessibleDescription(options.label);

    auto* label = new QLabel(options.label, this);
    label->setObjectName(QStringLiteral("LongOperationLabel"));
    label->setTextFormat(Qt::PlainText);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("LongOperationProgress"));
    bar_->setAccessibleName(QStringLiteral("Fortschritt"));
    bar_->setRange(0, std::max(0, options.progressMaximum));
    bar_->setValue(0);
    // German typography: a space before the per cent sign.
    bar_->setFormat(QStringLiteral("%p %"));
    bar_->setMinimumWidth(300);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(label);
    layout->addWidget(bar_);
    if (cancellable_) {
      auto* button = new QPushButton(QStringLiteral("Abbrechen"), this);
      button->setObjectName(QStringLiteral("LongOperationCancel"));
      // No default button: a push button clicks on Return whatever the modifiers, and a second
      // Ctrl+Return for the command would throw the work away.
      button->setAutoDefault(false);
      button->setDefault(false);
      connect(button, &QPushButton::clicked, this, [this] { cancel_(); });
      auto* row = new QHBoxLayout;
      row->addStretch();
      row->addWidget(button);
      row->addStretch();
      layout->addLayout(row);
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
  }

  void setProgress(int value) {
    bar_->setValue(std::clamp(value, bar_->minimum(), bar_->maximum()));
  }

 protected:
  // Return and Enter cancel nothing, in the dialog or on its button.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

  // Escape.
  void reject() override {
    if (cancellable_) {
      cancel_();
    }
  }

  // The close box, or the application closing its windows as it quits.
  void closeEvent(QCloseEvent* event) override {
    if (ending_()) {
      event->accept();
    } else if (cancellable_) {
      cancel_();
      event->accept();
    } else {
      event->ignore();
    }
  }

 private:
  bool cancellable_;
  std::function<void()> cancel_;
  std::function<bool()> ending_;
  QProgressBar* bar_ = nullptr;
};

class LongOperation : public QObject {
 public:
  LongOperation(QWidget* mainWindow, const LongOperationOptions& options,
                const std::function<bool(int&)>& turn, int turnIntervalMs)
      : mainWindow_(mainWindow), options_(options), turn_(turn) {
    turnTimer_.setInterval(std::max(0, turnIntervalMs));
    connect(&turnTimer_, &QTimer::timeout, this, [this] { callTurn(); });
    dialogTimer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    dialogTimer_.setTimerType(Qt::PreciseTimer);
    dialogTimer_.setInterval(LongOperationDialogDelayMs);
    connect(&dialogTimer_, &QTimer::timeout, this, [this] { showDialog(); });
    connect(mainWindow, &QObject::destroyed, this,
            [this] { end(LongOperationEnd::ApplicationQuit); });
  }

  LongOperationEnd run() {
    qApp->installEventFilter(this);
    // A hint that was showing would otherwise stay for its whole duration.
    QToolTip::hideText();
    turnTimer_.start();
    dialogTimer_.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    runModalLoop([this] {
      loop_.exec();
      QApplication::restoreOverrideCursor();
      turnTimer_.stop();
      dialogTimer_.stop();
      qApp->removeEventFilter(this);
      delete dialog_.data();
    });
    if (error_) {
      std::rethrow_exception(error_);
    }
    // A loop ended from outside (QCoreApplication::exit) ends the program.
    return end_.value_or(LongOperationEnd::ApplicationQuit);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Quit:
        if (watched == qApp) {
          end(LongOperationEnd::ApplicationQuit);
        }
        return false;
      case QEvent::Hide:
        // A minimised window is hidden spontaneously and still open; a closed one is hidden
        // by the program.
        if (watched == mainWindow_ && !event->spontaneous()) {
          end(LongOperationEnd::ApplicationQuit);
        }
        return false;
      case QEvent::Show:
        hideHintOf(watched);
        return false;
      case QEvent::WindowActivate:
        // The window manager made the main window active (a click on it, a task switch): the
        // dialog, which acts modal, comes forward with the keyboard instead.
        if (watched == mainWindow_) {
          bringDialogForward();
        }
        return false;
      default:
        break;
    }
    if (!isUserInput(event->type()) || takesInputNow(watched)) {
      return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      bringDialogForward();
    }
    // Escape cancels wherever it is typed, as it does in the dialog.
    if (event->type() == QEvent::KeyPress && options_.cancellable &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      end(LongOperationEnd::Cancelled);
    }
    // Accepted, the key is not looked up as a shortcut; it then arrives as a key press and
    // is held back as well.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
    }
    return true;
  }

 private:
  bool belongsToMainWindow(const QObject* object) const {
    if (!mainWindow_) {
      return false;
    }
    // Actions and shortcuts belong to the widget they were made for.
    for (const QObject* o = object; o != nullptr; o = o->parent()) {
      if (o->isWidgetType()) {
        return static_cast<const QWidget*>(o)->window() == mainWindow_;
      }
      if (o->isWindowType()) {
        return o == static_cast<const QObject*>(mainWindow_->windowHandle());
      }
    }
    return false;
  }

  // Input is held back from every window of the program but two: the progress dialog, whose
  // button cancels, and a popup menu that was open when the work began, so that it can still be
  // closed (its entries run through dispatch(), which refuses them now).
  bool takesInputNow(const QObject* object) const {
    for (const QObject* o = object; o != nullptr; o = o->parent()) {
      if (o->isWidgetType()) {
        const QWidget* window = static_cast<const QWidget*>(o)->window();
        return window == dialog_.data() || window->windowType() == Qt::Popup;
      }
      if (o->isWindowType()) {
        // While a popup is open Qt hands the input that reaches any window to the popup.
        const auto* window = static_cast<const QWindow*>(o);
        return (dialog_ && window == dialog_->windowHandle()) || window->type() == Qt::Popup ||
               QApplication::activePopupWidget() != nullptr;
      }
    }
    return false;
  }

  // Later, not inside the activation or click being delivered.
  void bringDialogForward() {
    if (dialog_ && dialog_->isVisible()) {
      QTimer::singleShot(0, dialog_, [dialog = dialog_] {
        dialog->raise();
        dialog->activateWindow();
      });
    }
  }

  // A hint can be shown by a timer that started before the work (the pointer came to rest on
  // a button just before its click); it is taken away before it is painted.
  void hideHintOf(QObject* watched) {
    if (!watched->isWidgetType()) {
      return;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->windowType() == Qt::ToolTip && widget->parentWidget() != nullptr &&
        belongsToMainWindow(widget->parentWidget())) {
      QTimer::singleShot(0, widget, [widget] { widget->hide(); });
    }
  }

  void callTurn() {
    if (end_) {
      return;
    }
    // Nothing may unwind through the event loop; the error is thrown again after it.
    try {
      int progress = progress_;
      // The work's own writes pass the lease it holds.
      const StateLease::WorkScope work;
      const bool done = turn_(progress);
      progress_ = progress;
      if (dialog_) {
        dialog_->setProgress(progress_);
      }
      if (done) {
        end(LongOperationEnd::Finished);
      }
    } catch (...) {
      error_ = std::current_exception();
      end(LongOperationEnd::Finished);
    }
  }

  void showDialog() {
    if (end_ || !mainWindow_) {
      return;
    }
    dialog_ = new ProgressDialog(
        mainWindow_, options_, [this] { end(LongOperationEnd::Cancelled); },
        [this] { return end_.has_value(); });
    dialog_->setProgress(progress_);
    if (QScreen* screen = mainWindow_->screen()) {
      centreByFrameOnShow(*dialog_, screen->availableGeometry());
    }
    markModalForWindowManager(*dialog_);
    dialog_->show();
  }

  void end(LongOperationEnd how) {
    if (!end_) {
      end_ = how;
    }
    turnTimer_.stop();
    loop_.exit();
  }

  QPointer<QWidget> mainWindow_;
  const LongOperationOptions& options_;
  const std::function<bool(int&)>& turn_;
  QEventLoop loop_;
  QTimer turnTimer_;
  QTimer dialogTimer_;
  // Owned here, parented to the main window so that it is transient for it; the main window
  // deletes it when it goes first.
  QPointer<ProgressDialog> dialog_;
  int progress_ = 0;
  std::optional<LongOperationEnd> end_;
  std::exception_ptr error_;
};

// What waits for the end of the long commands: the window it belongs to and what to run then.
struct Waiting {
  QPointer<QWidget> window;
  std::function<void()> then;
};
QList<Waiting>& waiting() {
  static QList<Waiting> list;
  return list;
}

// From the event loop, not inside the ending operation's frames: each may start work of its own,
// and a long command that still holds the state then (a solve handing its outcome over) sends
// it back to wait for the next end.
void runWaiting() {
  const QList<Waiting> list = std::exchange(waiting(), {});
  for (const Waiting& w : list) {
    if (w.window) {
      QTimer::singleShot(0, w.window,
                         [window = w.window, then = w.then] { whenNoLongOperation(window, then); });
    }
  }
}

}  // namespace

LongOperationEnd runLongOperation(QWidget* mainWindow, const LongOperationOptions& options,
                                  const std::function<bool(int& progressValue)>& turn,
                                  int turnIntervalMs) {
  // Nothing but the work's own turns may change the tables, N or the selector, and no handler
  // runs, until it ends.
  const auto afterwards = qScopeGuard([] { runWaiting(); });
  const StateLease lease(StateLease::Writing);
  LongOperation operation(mainWindow, options, turn, turnIntervalMs);
  return operation.run();
}

LongOperationEnd runBesideEventLoop(QWidget* mainWindow, const LongOperationOptions& options,
                                    const std::function<void()>& work,
                                    const std::function<void()>& cancel,
                                    const std::function<int()>& progress, int intervalMs) {
  BesideThread thread(work);
  if (!thread.started()) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  LongOperationEnd end = LongOperationEnd::Cancelled;
  try {
    end = runLongOperation(
        mainWindow, options,
        [&](int& value) {
          value = progress();
          return thread.done();
        },
        intervalMs);
  } catch (...) {
    cancel();
    thread.join();
    throw;
  }
  const bool ranToItsEnd = thread.done();
  cancel();
  thread.finish();  // the work's error, if any, leaves here
  if (end == LongOperationEnd::Finished && !ranToItsEnd) {
    return LongOperationEnd::Cancelled;
  }
  return end;
}

LongOperationEnd runInTimeSlices(QWidget* mainWindow, const QString& caption, const QString& label,
                                 const std::function<bool()>& advance,
                                 const std::function<int()>& perMille) {
  // Short enough for the window to stay alive between two turns.
  constexpr qint64 SliceMs = 10;
  constexpr int PerMille = 1000;
  return runLongOperation(
      mainWindow,
      {.label = label, .caption = caption, .cancellable = false, .progressMaximum = PerMille},
      [&](int& progress) {
        QElapsedTimer clock;
        clock.start();
        bool done = advance();
        while (!done && clock.elapsed() < SliceMs) {
          done = advance();
        }
        progress = done ? PerMille : perMille();
        return done;
      },
      0);
}

void whenNoLongOperation(QWidget* widget, std::function<void()> then) {
  if (!StateLease::heldByCommand()) {
    then();
    return;
  }
  waiting().append({widget->window(), std::move(then)});
}

}  // namespace gauss
