// A watcher for the modal windows of widget tests: while a dialog's nested event loop runs it
// finds the active modal window, records what it showed and closes it, so that no dialog can
// block a test, and a test that expected none can fail on what was recorded.
//
//   ModalWatcher watcher;                        // closes each one with its only push button
//   dispatch([] { throw RangeError(); });
//   watcher.take() -> {{caption "gauss", text "Fehler bei Bereichsprüfung.", ...}}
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
#include <utility>

namespace gauss::testing {

struct SeenModal {
  QString objectName;
  QString caption;
  // The message: QMessageBox::text(), or the error dialog's text label.
  QString text;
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

  explicit ModalWatcher(Closer close = clickOnlyButton) : close_(std::move(close)) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start();
  }

  const QList<SeenModal>& seen() const { return seen_; }
  QList<SeenModal> take() { return std::exchange(seen_, {}); }

  static void clickOnlyButton(QWidget* modal) {
    const QList<QPushButton*> buttons = modal->findChildren<QPushButton*>();
    if (buttons.size() == 1) {
      QTest::mouseClick(buttons.front(), Qt::LeftButton);
    }
  }

 private:
  void look() {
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
      entry.icon = box->icon();
    } else {
      if (auto* text = modal->findChild<QLabel*>(QStringLiteral("ErrorDialogText"))) {
        entry.text = text->text();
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
  QTimer timer_;
  QList<SeenModal> seen_;
  QPointer<QWidget> last_;
};

}  // namespace gauss::testing
