// A watcher for the modal windows of widget tests: while a dialog's nested event loop runs it
// finds the active modal window, records what it showed and closes it, so that no dialog can
// block a test, and a test that expected none can fail on what was recorded.
//
//   ModalWatcher watcher;                        // closes each one with its only push button
//   dispatch([] { throw RangeError(); });
//   watcher.take() -> {{caption "gauss", text "Fehler bei Bereichsprüfung.", ...}}
//
// A widget test class keeps one watcher for unexpected windows from init() to cleanup(), so a
// dialog that nothing expected fails the test instead of blocking it until CTest's timeout; it
// stands back while a test's own watcher expects one:
//
//   UnexpectedModals modals;
//   void init() { modals.start(); }
//   void cleanup() { QVERIFY(modals.noneSeen()); }
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>
#include <utility>

namespace gauss::testing {

struct SeenModal {
  QString objectName;
  QString caption;
  // The message: QMessageBox::text(), or the error dialog's text label, and how it is shown.
  QString text;
  Qt::TextFormat textFormat = Qt::AutoText;
  // Every non-empty label, for windows whose message sits in none of the above.
  QStringList labels;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The error dialog's icon label; a message box draws its own.
  QSize iconSize;
  QStringList buttons;
  bool firstButtonIsDefault = false;
  Qt::WindowFlags flags;
  Qt::WindowModality modality = Qt::NonModal;
  bool fixedSize = false;
  // What assistive technology is told the window is.
  QAccessible::Role accessibleRole = QAccessible::NoRole;
  QRect geometry;
  // The closer left the window open and the watcher had to close it.
  bool stayedOpen = false;
};

class ModalWatcher : public QObject {
 public:
  using Closer = std::function<void(QWidget*)>;
  struct UnexpectedTag {};
  static constexpr UnexpectedTag Unexpected{};

  explicit ModalWatcher(Closer close = clickOnlyButton) : close_(std::move(close)) {
    ++expecting();
    start();
  }
  // Watches for the windows no other watcher expects, and closes them with their only button.
  explicit ModalWatcher(UnexpectedTag) : close_(clickOnlyButton), unexpected_(true) { start(); }
  ~ModalWatcher() override {
    if (!unexpected_) {
      --expecting();
    }
  }
  ModalWatcher(const ModalWatcher&) = delete;
  ModalWatcher& operator=(const ModalWatcher&) = delete;

  const QList<SeenModal>& seen() const { return seen_; }
  QList<SeenModal> take() { return std::exchange(seen_, {}); }

  static void clickOnlyButton(QWidget* modal) {
    const QList<QPushButton*> buttons = modal->findChildren<QPushButton*>();
    if (buttons.size() == 1) {
      QTest::mouseClick(buttons.front(), Qt::LeftButton);
    }
  }

 private:
  // The watchers that expect a window, alive now.
  static int& expecting() {
    static int count = 0;
    return count;
  }

  void start() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start();
  }

  void look() {
    if (unexpected_ && expecting() > 0) {
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == last_) {
      return;
    }
    last_ = modal;
    SeenModal entry;
    entry.objectName = modal->objectName();
    entry.caption = modal->windowTitle();
    entry.flags = modal->windowFlags();
    entry.modality = modal->windowModality();
    entry.fixedSize = modal->minimumSize() == modal->maximumSize();
    entry.geometry = modal->geometry();
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(modal)) {
      entry.accessibleRole = accessible->role();
    }
    for (const QLabel* label : modal->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) {
        entry.labels << label->text();
      }
    }
    const QList<QPushButton*> buttons = modal->findChildren<QPushButton*>();
    for (const QPushButton* button : buttons) {
      entry.buttons << button->text();
    }
    if (!buttons.isEmpty()) {
      entry.firstButtonIsDefault = buttons.front()->isDefault();
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      entry.text = box->text();
      entry.textFormat = box->textFormat();
      entry.icon = box->icon();
    } else {
      if (auto* text = modal->findChild<QLabel*>(QStringLiteral("ErrorDialogText"))) {
        entry.text = text->text();
        entry.textFormat = text->textFormat();
      }
      if (auto* icon = modal->findChild<QLabel*>(QStringLiteral("ErrorDialogIcon"))) {
        entry.iconSize = icon->pixmap().deviceIndependentSize().toSize();
      }
    }
    const QPointer<QWidget> watched = modal;
    close_(modal);
    // Whatever it is, it must not block the test.
    if (watched && watched->isVisible()) {
      entry.stayedOpen = true;
      if (auto* dialog = qobject_cast<QDialog*>(watched.data())) {
        dialog->done(QDialog::Rejected);
      } else {
        watched->close();
      }
    }
    seen_ << entry;
  }

  Closer close_;
  bool unexpected_ = false;
  QTimer timer_;
  QList<SeenModal> seen_;
  QPointer<QWidget> last_;
};

// For cleanup(): whether the watcher saw no window; each one it saw is printed with what it
// said, so the failure tells which dialog opened.
inline bool noUnexpectedModal(ModalWatcher& watcher) {
  const QList<SeenModal> seen = watcher.take();
  for (const SeenModal& m : seen) {
    qWarning().noquote() << "unexpected modal window" << m.objectName << m.caption << m.text;
  }
  return seen.isEmpty();
}

// A test class's watcher for the windows nothing expected, alive from init() to cleanup().
class UnexpectedModals {
 public:
  void start() { watcher_.emplace(ModalWatcher::Unexpected); }
  // Whether no such window opened since start(); each one is printed, and watching stops.
  bool noneSeen() {
    const bool none = noUnexpectedModal(*watcher_);
    watcher_.reset();
    return none;
  }

 private:
  std::optional<ModalWatcher> watcher_;
};

}  // namespace gauss::testing
