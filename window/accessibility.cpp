#include "window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "window/announcer.h"
#include "window/cell_editor.h"
#include "window/cell_editor_accessible.h"
#include "window/frame_extents.h"
#include "window/grid_accessible.h"
#include "window/line_edit_accessible.h"
#include "window/spin_edit.h"
#include "window/spin_edit_accessible.h"
#include "window/string_grid.h"

namespace gauss {

namespace {

QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
  // A widget still being constructed reports a base class name; the key names the class the
  // object has become.
  if (key == QLatin1String("gauss::StringGrid")) {
    if (auto* grid = qobject_cast<StringGrid*>(object)) {
      return new GridAccessible(grid);
    }
  }
  // The main window is a plain QWidget, which Qt would announce as a filler, not a frame.
  if (key == QLatin1String("gauss::TGauss")) {
    if (auto* w = qobject_cast<QWidget*>(object); w != nullptr && w->isWindow()) {
      return new QAccessibleWidget(w, QAccessible::Window);
    }
  }
  // The "keine Lösung!" dialog is announced like a message box.
  if (key == QLatin1String("gauss::ErrorDialogWindow")) {
    if (auto* w = qobject_cast<QWidget*>(object)) {
      return new QAccessibleWidget(w, QAccessible::AlertMessage);
    }
  }
  // Messages such as a solve's outcome are read out like a desktop notification.
  if (key == QLatin1String("gauss::Announcer")) {
    if (auto* w = qobject_cast<Announcer*>(object)) {
      return new QAccessibleWidget(w, QAccessible::Notification);
    }
  }
  if (key == QLatin1String("gauss::SpinEdit")) {
    if (auto* spin = qobject_cast<SpinEdit*>(object)) {
      return newSpinEditAccessible(spin);
    }
  }
  // The selector's text box is a part of its spin button, which carries its text and its edits.
  if (key == QLatin1String("QLineEdit")) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
      if (qobject_cast<SpinEdit*>(edit->parentWidget()) != nullptr) {
        return newSpinEditBoxAccessible(edit);
      }
      // Every other line edit (a file dialog's name field) answers boundary questions itself.
      return newLineEditAccessible(edit);
    }
  }
  // The way of a solve reads as a document: its headings are headings.
  if (key == QLatin1String("gauss::RechenwegHeading")) {
    if (auto* w = qobject_cast<QWidget*>(object)) {
      return new QAccessibleWidget(w, QAccessible::Heading);
    }
  }
  if (key == QLatin1String("gauss::CellEditor")) {
    if (auto* editor = qobject_cast<CellEditor*>(object)) {
      return newCellEditorAccessible(editor);
    }
  }
  return nullptr;
}

void announceActive(QWidget& window) {
  QAccessible::State active;
  active.active = true;
  QAccessibleStateChangeEvent activated(&window, active);
  QAccessible::updateAccessibility(&activated);
  QWidget* focus = window.focusWidget();
  QAccessibleInterface* focused =
      focus != nullptr ? QAccessible::queryAccessibleInterface(focus) : nullptr;
  if (focused == nullptr) {
    return;
  }
  // A table's focus is its current cell.
  if (QAccessibleInterface* child = focused->focusChild()) {
    focused = child;
  }
  QAccessibleEvent focusEvent(focused, QAccessible::Focus);
  QAccessible::updateAccessibility(&focusEvent);
}

// Waits for the window's next activation, then announces it; once. Meanwhile it asks the X
// server whether the window has the keyboard already: closed while a popup of it was open (the
// name box's completion list), a dialog can leave the X focus on the main window with Qt taking
// it as inactive for good, so that no activation ever comes. Qt is then told the window is active.
class ActivationAnnouncer : public QObject {
 public:
  explicit ActivationAnnouncer(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
    connect(&poll_, &QTimer::timeout, this, [this] { lookAtTheKeyboard(); });
    poll_.start(FocusPollMs);
  }

 private:
  // The X server's answer is a round trip; a dialog's window manager moves the focus within a
  // few of these, and after the last look the activation is left to the window system.
  static constexpr int FocusPollMs = 50;
  static constexpr int FocusPolls = 40;

  void lookAtTheKeyboard() {
    if (++polls_ > FocusPolls) {
      poll_.stop();
      return;
    }
    if (QApplication::activePopupWidget() == nullptr &&
        QApplication::activeModalWidget() == nullptr && !window_.isActiveWindow() &&
        hasX11InputFocus(window_)) {
      poll_.stop();
      // Qt's own activation: the focus goes back to the control that had it, and the
      // WindowActivate below announces it.
      QApplication::setActiveWindow(&window_);
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::WindowActivate) {
      poll_.stop();
      // After Qt's own handling of the activation, which moves the focus back.
      QTimer::singleShot(0, &window_, [window = QPointer<QWidget>(&window_)] {
        if (window && window->isActiveWindow()) {
          announceActive(*window);
        }
      });
      window_.removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

  QWidget& window_;
  QTimer poll_;
  int polls_ = 0;
};

}  // namespace

void reannounceActiveWindow(QWidget& window) {
  if (window.isActiveWindow()) {
    if (QAccessible::isActive()) {
      announceActive(window);
    }
  } else {
    new ActivationAnnouncer(window);
  }
}

void installAccessibilityFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace gauss
