#include "window/base/qt_error_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QStyle>

#include "window/base/error_display.h"
#include "window/base/frame_extents.h"

namespace gauss {

ErrorDialogWindow::ErrorDialogWindow(QWidget* owner)
    // A dialog frame with caption and close box only: no help, minimise or maximise button.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {}

void ErrorDialogWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A screen reader reads an alert out as it appears, as it does for a message box.
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void QtErrorDialog::showError(std::string_view message) {
  QWidget* owner = mainWindow_.data();
  ErrorDialogWindow dialog(owner);
  dialog.setObjectName(QStringLiteral("ErrorDialog"));
  dialog.setWindowTitle(QStringLiteral("Fehler"));
  dialog.setModal(true);
  dialog.setFont(QApplication::font("QMessageBox"));

  auto* icon = new QLabel(&dialog);
  icon->setObjectName(QStringLiteral("ErrorDialogIcon"));
  const QIcon critical =
      dialog.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &dialog);
  icon->setPixmap(critical.pixmap(QSize(32, 32), dialog.devicePixelRatioF()));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* text = new QLabel(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())),
                          &dialog);
  text->setObjectName(QStringLiteral("ErrorDialogText"));
  // The message is this label's alone: a screen reader reads an alert's labels as it appears,
  // and the same text given to the dialog as its description was heard a second time.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("ErrorDialogOk"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  // Escape and the close box reject the dialog; either way it closes and the result is ignored.

  auto* layout = new QGridLayout(&dialog);
  layout->setHorizontalSpacing(16);
  layout->setVerticalSpacing(12);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addWidget(text, 0, 1);
  layout->addWidget(ok, 1, 0, 1, 2, Qt::AlignHCenter);
  // The size follows the text and the user cannot change it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Centred by its outer size, as the main window is. No sound: a plain QDialog asks the
  // desktop for none.
  if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
    centreByFrameOnShow(dialog, screen->availableGeometry());
  }
  runModalLoop([&dialog] { dialog.exec(); });
}

}  // namespace gauss
