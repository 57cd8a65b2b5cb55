// Systems in files: opening (by the file dialog, a drop, the command line) and saving, each a
// long operation whose reading or writing of the disk runs beside the event loop, so that a
// 26 MB file neither freezes the window nor is read twice. The format and every fault are the
// solving layer's (solving/system_file.h).
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "solving/system_file.h"
#include "window/accessibility.h"
#include "window/announcer.h"
#include "window/error_display.h"
#include "window/file_dialog.h"
#include "window/long_operation.h"
#include "window/main_window.h"
#include "window/string_grid.h"

namespace gauss {

namespace {

// Fields checked or written, and rows built, per call: well under a millisecond each.
constexpr std::int64_t FieldsPerCall = 4096;
constexpr std::int64_t RowsPerCall = 16;

template <class T>
bool ready(const std::future<T>& future) {
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The local file a drag carries, or the empty text.
QString droppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
    return {};
  }
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

QString TGauss::askForFile(FileQuestion question, const QString& suggestion) {
  if (chooseFile_) {
    return chooseFile_(question, suggestion);
  }
  const bool saving = question == FileQuestion::Save;
  SystemFileDialog dialog(this,
                          saving ? QStringLiteral("Gleichungssystem speichern")
                                 : QStringLiteral("Gleichungssystem öffnen"),
                          suggestion, saving ? SystemFileDialog::Save : SystemFileDialog::Open);
  dialog.setNameFilters({QStringLiteral("Gleichungssysteme (*.csv *.tsv *.txt)"),
                         QStringLiteral("Alle Dateien (*)")});
  if (saving) {
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (!suggestion.isEmpty()) {
      dialog.selectFile(suggestion);
    }
  }
  // As every modal window of the program: the window that was active before, with its focused
  // control, is active again afterwards, whatever the window manager does.
  int accepted = 0;
  runModalLoop([&] { accepted = dialog.exec(); });
  reannounceActiveWindow(*this);
  if (accepted != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  return dialog.selectedFiles().first();
}

void TGauss::open() {
  const QString path = askForFile(FileQuestion::Open, currentFile_.isEmpty()
                                                          ? QDir::homePath()
                                                          : QFileInfo(currentFile_).absolutePath());
  if (!path.isEmpty()) {
    openFile(path);
  }
}

void TGauss::openFile(const QString& path) {
  // An editor session is a step of its own, and the editor must not show a text the file
  // replaces.
  finishEditing();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const std::string file = QFile::encodeName(absolute).toStdString();
  std::future<std::string> bytes =
      std::async(std::launch::async, [file] { return readFile(file); });
  std::optional<SystemLoader> loader;
  bool checked = false;
  // Opened once the file was found sound, so that a file at fault is no step; closed whatever
  // ends the work, an error too.
  bool stepOpen = false;
  const auto closeStepOnError = qScopeGuard([&] {
    if (stepOpen) {
      core_.history.commit();
    }
  });
  const auto advance = [&] {
    if (!loader) {
      if (!ready(bytes)) {
        return false;
      }
      // The reading's error, if any, leaves here.
      loader.emplace(file, bytes.get(), core_.decimalSeparator().get());
    }
    if (!checked) {
      checked = loader->check(FieldsPerCall);
      if (checked) {
        core_.history.begin("Öffnen", {&core_.FeldA, 1, 1});
        stepOpen = true;
      }
      return false;
    }
    return loader->write(core_.FeldA, core_.FeldB, core_.SpinEditN, FieldsPerCall);
  };
  const LongOperationEnd end =
      runInTimeSlices(this, QStringLiteral("Gleichungssystem öffnen"),
                      QStringLiteral("Gleichungssystem wird geöffnet …"), advance,
                      [&] { return loader ? loader->perMille() : 0; });
  if (stepOpen) {
    core_.history.commit();
    stepOpen = false;
  }
  if (end != LongOperationEnd::Finished) {
    return;  // the program is ending
  }
  currentFile_ = absolute;
  FeldA->setCurrentCell(1, 1);
  FeldA->setFocus(Qt::OtherFocusReason);
}

void TGauss::save() {
  if (currentFile_.isEmpty()) {
    saveAs();
  } else {
    saveTo(currentFile_);
  }
}

void TGauss::saveAs() {
  const QString path = askForFile(
      FileQuestion::Save, currentFile_.isEmpty()
                              ? QDir::home().filePath(QStringLiteral("Gleichungssystem.csv"))
                              : currentFile_);
  if (!path.isEmpty()) {
    saveTo(path);
  }
}

void TGauss::saveTo(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const std::string file = QFile::encodeName(absolute).toStdString();
  // The text is built here, between turns of the event loop; the disk is written beside it.
  SystemWriter writer(core_.FeldA, core_.FeldB, core_.n(), core_.decimalSeparator().get());
  std::future<void> written;
  const auto advance = [&] {
    if (!written.valid()) {
      if (writer.step(RowsPerCall)) {
        written = std::async(std::launch::async,
                             [file, text = writer.takeText()] { saveFile(file, text); });
      }
      return false;
    }
    if (!ready(written)) {
      return false;
    }
    written.get();  // the saving's error, if any, leaves here
    return true;
  };
  const LongOperationEnd end =
      runInTimeSlices(this, QStringLiteral("Gleichungssystem speichern"),
                      QStringLiteral("Gleichungssystem wird gespeichert …"), advance,
                      [&] { return written.valid() ? 900 : writer.perMille() * 9 / 10; });
  if (end == LongOperationEnd::Finished) {
    currentFile_ = absolute;
    announcer_->announce(savedAnnouncement(absolute));
  }
}

void TGauss::dragEnterEvent(QDragEnterEvent* e) {
  if (!droppedFile(e->mimeData()).isEmpty()) {
    e->acceptProposedAction();
  }
}

void TGauss::dropEvent(QDropEvent* e) {
  const QString path = droppedFile(e->mimeData());
  if (path.isEmpty()) {
    return;
  }
  e->acceptProposedAction();
  // Opened after the drop has ended: the program that the file came from waits for the drop's
  // answer, and a long operation inside it would keep it waiting.
  QTimer::singleShot(0, this, [this, path] { dispatch([&] { openFile(path); }); });
}

}  // namespace gauss
