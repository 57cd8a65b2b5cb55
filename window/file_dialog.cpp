#include "window/file_dialog.h"

#include <QFileInfo>
#include <QMessageBox>

#include "window/error_display.h"

namespace gauss {

SystemFileDialog::SystemFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                                   Purpose purpose)
    : QFileDialog(parent, caption, folder) {
  setObjectName(QStringLiteral("SystemFileDialog"));
  setAcceptMode(purpose == Save ? AcceptSave : AcceptOpen);
  setFileMode(purpose == Save ? AnyFile : ExistingFile);
  // Qt's own dialog on every desktop: a desktop's native one would ask about replacing a file
  // itself, after which a question of accept() would come with the dialog already gone.
  setOption(DontUseNativeDialog);
  // Asked by accept() instead.
  setOption(DontConfirmOverwrite);
}

void SystemFileDialog::accept() {
  const QStringList files = selectedFiles();
  if (files.isEmpty()) {
    QFileDialog::accept();
    return;
  }
  const QFileInfo chosen(files.first());
  // A folder is entered by the dialog itself.
  if (chosen.isDir()) {
    QFileDialog::accept();
    return;
  }
  const QString quoted = QStringLiteral("„%1“").arg(chosen.fileName());
  if (acceptMode() == AcceptSave && chosen.exists()) {
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QStringLiteral("%1 gibt es schon. Soll die Datei ersetzt werden?").arg(quoted),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("ReplaceQuestion"));
    box.setDefaultButton(QMessageBox::No);
    if (runMessageBox(box) != QMessageBox::Yes) {
      return;
    }
  } else if (acceptMode() == AcceptOpen && !chosen.exists()) {
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QStringLiteral("%1 gibt es nicht. Bitte den Namen prüfen.").arg(quoted),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("MissingFile"));
    runMessageBox(box);
    return;
  }
  QFileDialog::accept();
}

}  // namespace gauss
