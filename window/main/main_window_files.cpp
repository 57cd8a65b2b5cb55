// Systems in files: opening (by the file dialog, a drop, the command line) and saving, each a
// long operation whose reading or writing of the disk runs beside the event loop, so that a
// 26 MB file neither freezes the window nor is read twice. A file's name is its bytes, as the
// system has it, also where they are no UTF-8. The format and every fault are the solving
// layer's (solving/document/system_file.h).
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "solving/document/system_file.h"
#include "window/access/accessibility.h"
#include "window/access/announcer.h"
#include "window/base/beside_thread.h"
#include "window/base/error_display.h"
#include "window/base/long_operation.h"
#include "window/base/termination.h"
#include "window/controls/string_grid.h"
#include "window/main/file_dialog.h"
#include "window/main/main_window.h"

namespace gauss {

namespace {

// Fields checked or written, and rows built, per call: well under a millisecond each.
constexpr std::int64_t FieldsPerCall = 4096;
constexpr std::int64_t RowsPerCall = 16;
// Bytes read per piece: a few milliseconds from a disk, well under one from the cache.
constexpr std::size_t BytesPerRead = std::size_t{1} << 20;
// How often the window looks whether the thread beside it is done.
constexpr int PollMs = 5;

// The local file a drag carries, as the bytes of its name (a name that is no UTF-8 comes as
// %E4 and stays so), or the empty text.
std::string droppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
    return {};
  }
  const QUrl url = data->urls().first();
  if (!url.isLocalFile()) {
    return {};
  }
  // A host other than this machine is named as the system names a network path.
  const QString host = url.host();
  const QByteArray prefix =
      host.isEmpty() || host == QLatin1String("localhost") ? QByteArray() : "//" + host.toUtf8();
  return (prefix + QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()))
      .toStdString();
}

// `path` made absolute by the working folder, as bytes.
std::string absolutePath(const std::string& path) {
  if (path.starts_with('/')) {
    return path;
  }
  return QFile::encodeName(QDir::currentPath()).toStdString() + "/" + path;
}

}  // namespace

QString TGauss::askForFile(FileQuestion question, const QString& suggestion, FileType* type) {
  if (chooseFile_) {
    if (type != nullptr && chooseFileType_) {
      *type = chooseFileType_(*type);
    }
    return chooseFile_(question, suggestion);
  }
  const bool saving = question == FileQuestion::Save;
  SystemFileDialog dialog(this,
                          saving ? QStringLiteral("Gleichungssystem speichern")
                                 : QStringLiteral("Gleichungssystem öffnen"),
                          suggestion, saving ? SystemFileDialog::Save : SystemFileDialog::Open);
  // The save's two types: what the desktop's spreadsheets read by default, and ";" for programs
  // that expect it.
  const QString csv = QStringLiteral("CSV (*.csv)");
  const QString semicolon = QStringLiteral("CSV mit Semikolon (;) (*.csv)");
  if (saving) {
    dialog.setNameFilters({csv, semicolon});
    dialog.selectNameFilter(type != nullptr && *type == FileType::CsvSemicolon ? semicolon : csv);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (!suggestion.isEmpty()) {
      dialog.selectFile(suggestion);
    }
  } else {
    dialog.setNameFilters({QStringLiteral("Gleichungssysteme (*.csv *.tsv *.txt)"),
                           QStringLiteral("Alle Dateien (*)")});
  }
  // As every modal window of the program: the window that was active before, with its focused
  // control, is active again afterwards, whatever the window manager does.
  int accepted = 0;
  runModalLoop([&] { accepted = dialog.exec(); });
  reannounceActiveWindow(*this);
  if (accepted != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  if (type != nullptr) {
    *type = dialog.selectedNameFilter() == semicolon ? FileType::CsvSemicolon : FileType::Csv;
  }
  return dialog.selectedFiles().first();
}

void TGauss::open() {
  const QString current = QFile::decodeName(QByteArray::fromStdString(currentFile_));
  const QString path =
      askForFile(FileQuestion::Open,
                 currentFile_.empty() ? QDir::homePath() : QFileInfo(current).absolutePath());
  if (!path.isEmpty()) {
    openFile(path);
  }
}

void TGauss::openFile(const QString& path) {
  openFile(QFile::encodeName(path).toStdString());
}

void TGauss::openFile(const std::string& path) {
  // An editor session is a step of its own, and the editor must not show a text the file
  // replaces.
  finishEditing();
  const std::string file = absolutePath(path);
  // Opened here, without waiting: what is no file is refused at once.
  FileReader reader(file, *fileCalls_);
  std::atomic<bool> stop{false};
  BesideThread reading([&] {
    while (!stop.load(std::memory_order_relaxed) && !reader.advance(BytesPerRead)) {
    }
  });
  const auto stopReading = qScopeGuard([&] {
    stop = true;
    reading.join();
  });
  const LongOperationEnd read = runLongOperation(
      this,
      {.label = QStringLiteral("Gleichungssystem wird geöffnet …"),
       .caption = QStringLiteral("Gleichungssystem öffnen"),
       .cancellable = true,
       .progressMaximum = 1000},
      [&](int& progress) {
        bool done = reading.started() && reading.done();
        if (!reading.started()) {
          QElapsedTimer clock;
          clock.start();
          do {
            done = reader.advance(BytesPerRead);
          } while (!done && clock.elapsed() < 10);
        }
        progress = reader.perMille();
        return done;
      },
      reading.started() ? PollMs : 0);
  if (read != LongOperationEnd::Finished) {
    return;  // cancelled, or the program is ending
  }
  // The reading's error, if any, leaves here.
  reading.finish();
  std::optional<SystemLoader> loader;
  loader.emplace(file, reader.take(), core_.decimalSeparator().get());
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
  const LongOperationEnd end = runInTimeSlices(this, QStringLiteral("Gleichungssystem öffnen"),
                                               QStringLiteral("Gleichungssystem wird geöffnet …"),
                                               advance, [&] { return loader->perMille(); });
  if (stepOpen) {
    core_.history.commit();
    stepOpen = false;
  }
  if (end != LongOperationEnd::Finished) {
    return;  // the program is ending
  }
  currentFile_ = file;
  currentType_ = loader->fileType();
  FeldA->setCurrentCell(1, 1);
  FeldA->setFocus(Qt::OtherFocusReason);
}

void TGauss::save() {
  if (currentFile_.empty()) {
    saveAs();
  } else {
    saveTo(currentFile_, currentType_);
  }
}

void TGauss::saveAs() {
  // A file opened with tabs is offered as CSV; only "Speichern" keeps its tabs.
  FileType type = currentType_ == FileType::CsvSemicolon ? currentType_ : FileType::Csv;
  const QString path = askForFile(
      FileQuestion::Save,
      currentFile_.empty() ? QDir::home().filePath(QStringLiteral("Gleichungssystem.csv"))
                           : QFile::decodeName(QByteArray::fromStdString(currentFile_)),
      &type);
  if (!path.isEmpty()) {
    saveTo(QFile::encodeName(path).toStdString(), type);
  }
}

void TGauss::saveTo(const std::string& path, FileType type) {
  const std::string file = absolutePath(path);
  // The save the user asked for is finished before the program ends, also when the session
  // ends it (window/base/termination.h).
  const TerminationHold hold;
  // The text is built here, between turns of the event loop; the disk is written beside it.
  SystemWriter writer(core_.FeldA, core_.FeldB, core_.n(), type);
  std::string text;
  std::optional<BesideThread> writing;
  const auto write = [&] {
    text = writer.takeText();
    writing.emplace([&] { saveFile(file, text, *fileCalls_); });
    if (!writing->started()) {
      writing.reset();
      // No thread for it: written here, as quickly.
      saveFile(file, text, *fileCalls_);
      return true;
    }
    return false;
  };
  const auto advance = [&] {
    if (!writing) {
      return writer.advance(RowsPerCall) && write();
    }
    if (!writing->done()) {
      return false;
    }
    writing->finish();  // the saving's error, if any, leaves here
    return true;
  };
  const LongOperationEnd end =
      runInTimeSlices(this, QStringLiteral("Gleichungssystem speichern"),
                      QStringLiteral("Gleichungssystem wird gespeichert …"), advance,
                      [&] { return writing ? 900 : writer.perMille() * 9 / 10; });
  if (end != LongOperationEnd::Finished) {
    // The program is ending: the rest without the event loop, which is gone. Its error goes to
    // the terminal as well, since the box that shows it may not outlive the session.
    try {
      if (!writing) {
        while (!writer.advance(RowsPerCall)) {
        }
        if (!write()) {
          writing->finish();
        }
      } else {
        writing->finish();
      }
    } catch (const GaussError& error) {
      std::fputs((error.message() + "\n").c_str(), stderr);
      throw;
    }
  }
  currentFile_ = file;
  currentType_ = type;
  if (end == LongOperationEnd::Finished) {
    announcer_->announce(savedAnnouncement(QFile::decodeName(QByteArray::fromStdString(file))));
  }
}

void TGauss::setFileCalls(const FileCalls& calls) {
  fileCalls_ = &calls;
}

void TGauss::dragEnterEvent(QDragEnterEvent* e) {
  if (!droppedFile(e->mimeData()).empty()) {
    e->acceptProposedAction();
  }
}

void TGauss::dropEvent(QDropEvent* e) {
  const std::string path = droppedFile(e->mimeData());
  if (path.empty()) {
    return;
  }
  e->acceptProposedAction();
  // Opened after the drop has ended: the program that the file came from waits for the drop's
  // answer, and a long operation inside it would keep it waiting. A long command that starts
  // meanwhile (a key pressed just before) keeps the file waiting until it ends.
  QTimer::singleShot(0, this, [this, path] {
    whenNoLongOperation(this, [this, path] { dispatch([&] { openFile(path); }); });
  });
}

}  // namespace gauss
