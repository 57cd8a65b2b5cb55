// Systems in files from the main window, offscreen: Ctrl+O, Ctrl+S and Ctrl+Shift+S and the
// context menu's entries, with the file dialog answered by the test; a file dropped onto the
// window; a file at fault shown as an error with the tables left as they were; a large file
// opened and saved while the event loop goes on.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <string>

#include <sys/stat.h>

#include "tests/solving/refused_threads.h"
#include "tests/window/grid_fixture.h"
#include "window/announcer.h"
#include "window/locale_settings.h"
#include "window/long_operation.h"
#include "window/main_window.h"
#include "window/string_grid.h"

using namespace gauss;
using gauss::testing::cellCentre;
using gauss::testing::press;
using gauss::testing::SeenModal;

namespace {

QByteArray contents(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

void put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

}  // namespace

class SystemFilesWindowTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

 private:
  QTemporaryDir folder;
  // What the file dialog was asked, and what it answers next.
  QList<TGauss::FileQuestion> questions;
  QString answer;

  QString cell(const char* name, int col, int row) {
    return QString::fromStdString(table(name).cell(col, row));
  }
  QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }
  // A drag of `url` entering the window and dropped there.
  void drop(const QUrl& url) {
    QMimeData data;
    data.setUrls({url});
    const QPoint at(400, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &dropped);
  }

 private slots:
  // The menu's keys in the program's words, as it shows them ("Strg+S").
  void initTestCase() { QVERIFY(installQtTranslations(*qApp)); }
  void init() {
    open();
    questions.clear();
    window->setFileChooser([this](TGauss::FileQuestion question, const QString&) {
      questions << question;
      return answer;
    });
  }
  void cleanup() { close(); }

  void saveAsksOnceThenWritesToTheSameFile() {
    QTest::mouseClick(control<QPushButton>("Beispiel"), Qt::LeftButton);
    answer = path("example.csv");
    grid("FeldA")->setFocus();
    QSignalSpy said(control<Announcer>("Announcer"), &Announcer::announced);
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(questions, QList<TGauss::FileQuestion>{TGauss::FileQuestion::Save});
    QCOMPARE(contents(answer), QByteArray("1,2,5,4\n3,1,4,11\n-2,5,9,-7\n"));
    // Said once, by the file's name; the focus stays.
    QCOMPARE(said.size(), 1);
    QCOMPARE(said[0][0].toString(), QStringLiteral("Gespeichert: example.csv"));
    QVERIFY(grid("FeldA")->hasFocus());

    // Typed text is saved as it stands, also while its editor is open.
    clickCell("FeldB", 1, 1);
    QTest::keyClicks(nullptr, QStringLiteral("4,5"));
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(contents(answer), QByteArray("1,2,5,\"4,5\"\n3,1,4,11\n-2,5,9,-7\n"));

    // Saving under another name asks again; answering nothing saves nothing.
    answer.clear();
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(questions.size(), 2);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"example.csv"});
    QCOMPARE(said.size(), 2);
  }

  void saveAsOffersTheTypeAndSaveKeepsIt() {
    QList<FileType> offered;
    FileType chosen = FileType::CsvSemicolon;
    window->setFileTypeChooser([&](FileType type) {
      offered << type;
      return chosen;
    });
    QTest::mouseClick(control<QPushButton>("Beispiel"), Qt::LeftButton);
    clickCell("FeldB", 1, 1);
    QTest::keyClicks(nullptr, QStringLiteral("4,5"));
    answer = path("semicolons.csv");
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(contents(answer), QByteArray("1;2;5;4,5\n3;1;4;11\n-2;5;9;-7\n"));
    // "Speichern" keeps the type; "Speichern unter …" offers it again.
    clickCell("FeldB", 1, 2);
    QTest::keyClicks(nullptr, QStringLiteral("1,5"));
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(contents(answer), QByteArray("1;2;5;4,5\n3;1;4;1,5\n-2;5;9;-7\n"));
    chosen = FileType::Csv;
    answer = path("commas.csv");
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(contents(answer), QByteArray("1,2,5,\"4,5\"\n3,1,4,\"1,5\"\n-2,5,9,-7\n"));
    QCOMPARE(offered, (QList<FileType>{FileType::Csv, FileType::CsvSemicolon}));

    // A file opened with ";" is saved with ";" again; one opened with tabs keeps its tabs.
    put(path("tabs.tsv"), "1\t2\n");
    answer = path("tabs.tsv");
    press(Qt::Key_O, Qt::ControlModifier);
    clickCell("FeldB", 1, 1);
    QTest::keyClicks(nullptr, QStringLiteral("2,5"));
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(contents(answer), QByteArray("1\t\"2,5\"\n"));
    window->setFileTypeChooser(nullptr);
  }

  // The file dialog itself: it offers the two types, the last one saved with first.
  void theFileDialogOffersBothTypes() {
    window->setFileChooser(nullptr);
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString semicolon = QStringLiteral("CSV mit Semikolon (;) (*.csv)");
    QStringList filters;
    QString offered;
    QString pick = semicolon;
    QString target = path("dialog.csv");
    gauss::testing::ModalWatcher dialogs([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog != nullptr);
      filters = dialog->nameFilters();
      offered = dialog->selectedNameFilter();
      dialog->selectNameFilter(pick);
      // Typed as a user does: the dialog's selectFile() left the suggested name in the line
      // edit.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name != nullptr);
      name->setText(target);
      // The dialog's own accept, as its button gives it (protected in QFileDialog).
      static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(control<QPushButton>("Beispiel"), Qt::LeftButton);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(filters, (QStringList{csv, semicolon}));
    QCOMPARE(offered, csv);
    QCOMPARE(contents(target), QByteArray("1;2;5;4\n3;1;4;11\n-2;5;9;-7\n"));

    pick = csv;
    target = path("dialog-again.csv");
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(offered, semicolon);
    QCOMPARE(contents(target), QByteArray("1,2,5,4\n3,1,4,11\n-2,5,9,-7\n"));
  }

  void openSetsNAndIsOneStepOfUndo() {
    put(path("four.csv"),
        "\xEF\xBB\xBF"
        "1;2;3;4;10\r\n5;6;7;8;26\r\n9;1;2;3;15\r\n4;5;6;7;22\r\n");
    clickCell("FeldA", 2, 2);
    QTest::keyClicks(nullptr, QStringLiteral("mine"));
    answer = path("four.csv");
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(questions, QList<TGauss::FileQuestion>{TGauss::FileQuestion::Open});
    QCOMPARE(window->core().n(), 4);
    QCOMPARE(selectorBox()->text(), QStringLiteral("4"));
    QCOMPARE(cell("FeldA", 4, 4), QStringLiteral("7"));
    QCOMPARE(cell("FeldB", 1, 2), QStringLiteral("26"));
    QVERIFY(!grid("FeldA")->isEditing());

    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window->core().n(), 5);
    QCOMPARE(cell("FeldA", 2, 2), QStringLiteral("mine"));
    QCOMPARE(cell("FeldB", 1, 2), QString());
    // The editor's session before it is a step of its own.
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 2, 2), QString());

    // "Speichern" now writes to the file opened, without asking.
    press(Qt::Key_Y, Qt::ControlModifier);
    press(Qt::Key_Y, Qt::ControlModifier);
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(contents(path("four.csv")),
             QByteArray("1;2;3;4;10\n5;6;7;8;26\n9;1;2;3;15\n4;5;6;7;22\n"));
  }

  void theContextMenuOffersTheFileCommands() {
    StringGrid* g = grid("FeldX");
    const QPoint pos = cellCentre(1, 1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, g->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(g->viewport(), &event);
    auto* menu = g->findChild<QMenu*>(QStringLiteral("GridContextMenu"));
    QVERIFY(menu != nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
      if (action->isEnabled() && !action->isSeparator()) {
        // The name, and the key as the menu's shortcut column shows it.
        texts << action->text() + '\t' + action->shortcut().toString(QKeySequence::NativeText);
      }
    }
    QCOMPARE(texts, (QStringList{"Kopieren\tStrg+C", "Rechenweg …\tStrg+R", "Öffnen …\tStrg+O",
                                 "Speichern\tStrg+S", "Speichern unter …\tStrg+Umschalt+S"}));
    answer = path("from-menu.csv");
    menu->actions().last()->trigger();
    menu->close();
    QVERIFY(QFile::exists(answer));
  }

  void aFileAtFaultIsShownAndLeavesTheTables() {
    QTest::mouseClick(control<QPushButton>("Beispiel"), Qt::LeftButton);
    put(path("short.csv"), "1;2;3\n4;5\n1;1;1\n");
    answer = path("short.csv");
    press(Qt::Key_O, Qt::ControlModifier);
    const QList<SeenModal> seen = modals->take();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text,
             QStringLiteral("Die Datei „%1“, Zeile 2: die Zeile hat 2 Felder; die Datei hat 3 "
                            "Zeilen, ein System aus 3 Gleichungen braucht 4 Felder je Zeile (die "
                            "Koeffizienten und die rechte Seite).")
                 .arg(answer));
    QCOMPARE(cell("FeldA", 3, 3), QStringLiteral("9"));
    QCOMPARE(window->core().history.undoName(), std::optional<std::string>("Beispiel"));

    answer = path("missing.csv");
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(modals->take().value(0).text,
             QStringLiteral("Die Datei „%1“ lässt sich nicht lesen: Datei oder Ordner nicht "
                            "gefunden.")
                 .arg(answer));

    // A save into a folder that is not there.
    answer = path("gone/system.csv");
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(modals->take().value(0).text,
             QStringLiteral("Die Datei „%1“ lässt sich nicht speichern: Datei oder Ordner nicht "
                            "gefunden.")
                 .arg(answer));
  }

  void aDroppedFileOpens() {
    put(path("dropped.csv"), "7;8\n");
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path("dropped.csv"))});
    const QPoint at(400, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QTRY_COMPARE(window->core().n(), 1);
    QCOMPARE(cell("FeldA", 1, 1), QStringLiteral("7"));
    QCOMPARE(cell("FeldB", 1, 1), QStringLiteral("8"));
    delete data;
  }

  void aLargeFileOpensAndSavesWithTheWindowAlive() {
    constexpr int N = 600;
    QByteArray file;
    for (int r = 1; r <= N; ++r) {
      for (int c = 1; c <= N + 1; ++c) {
        file += QByteArray::number(r * 1000 + c) + (c <= N ? ";" : "\n");
      }
    }
    put(path("large.csv"), file);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    answer = path("large.csv");
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(window->core().n(), N);
    QCOMPARE(cell("FeldB", 1, N), QString::number(N * 1000 + N + 1));
    const int ticksWhileOpening = ticks;
    answer = path("large-again.csv");
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ticker.stop();
    QCOMPARE(contents(answer), file);
    // The event loop ran while the file was read and written.
    QVERIFY(ticksWhileOpening > 1);
    QVERIFY(ticks > ticksWhileOpening + 1);
  }

  // A save asked for just before the window closes is finished before the program ends: the
  // close arrives before the first step of the save's work.
  void aSaveAskedForIsFinishedWhenTheWindowClosesAtOnce() {
    QTest::mouseClick(control<QPushButton>("Beispiel"), Qt::LeftButton);
    answer = path("closing.csv");
    // Posted as the file is chosen: the save's work has not begun when the close arrives.
    window->setFileChooser([this](TGauss::FileQuestion, const QString&) {
      QTimer::singleShot(0, window.get(), [this] { window->close(); });
      return answer;
    });
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!window->isVisible());
    QCOMPARE(contents(answer), QByteArray("1,2,5,4\n3,1,4,11\n-2,5,9,-7\n"));
  }

  // Neither a named pipe nor a device is waited for: each is refused at once, in German, with
  // its name.
  void whatIsNoFileIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "pipe.csv"
                                << "das ist eine benannte Pipe, keine Datei";
    QTest::newRow("device") << "/dev/zero"
                            << "das ist ein Gerät, keine Datei";
  }
  void whatIsNoFileIsRefusedAtOnce() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    answer = name.startsWith(QLatin1Char('/')) ? name : path(name.toLatin1().constData());
    if (!name.startsWith(QLatin1Char('/'))) {
      QCOMPARE(::mkfifo(QFile::encodeName(answer).constData(), 0644), 0);
    }
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(modals->take().value(0).text,
             QStringLiteral("Die Datei „%1“ lässt sich nicht lesen: %2.").arg(answer, reason));
    QCOMPARE(window->core().n(), 5);
  }

  // A name that is no UTF-8 (m\xe4rz.csv, Latin-1) is the file's, from the command line and
  // from a drop (file:///…/m%E4rz.csv).
  void aNameThatIsNoUtf8OpensFromTheCommandLineAndFromADrop() {
    const QByteArray name = QFile::encodeName(folder.path()) + "/m\xe4rz.csv";
    FILE* file = std::fopen(name.constData(), "wb");
    QVERIFY(file != nullptr);
    std::fputs("7;8\n", file);
    std::fclose(file);
    window->openFile(name.toStdString());
    QCOMPARE(window->core().n(), 1);
    QCOMPARE(cell("FeldB", 1, 1), QStringLiteral("8"));

    window->core().FeldB.setCell(1, 1, "0");
    drop(QUrl(QStringLiteral("file://") + QString::fromLatin1(name.toPercentEncoding("/"))));
    QTRY_COMPARE(cell("FeldB", 1, 1), QStringLiteral("8"));
    QVERIFY(modals->take().isEmpty());
  }

  // A file dropped just before a long command begins opens once it has ended.
  void aFileDroppedJustBeforeALongCommandOpensAfterIt() {
    put(path("dropped.csv"), "7;8\n");
    drop(QUrl::fromLocalFile(path("dropped.csv")));
    // The command's first step comes after the drop's deferred open.
    bool first = true;
    QCOMPARE(runLongOperation(
                 window.get(),
                 {.label = QStringLiteral("Gleichungssystem wird gelöst …"),
                  .caption = QStringLiteral("Gleichungssystem lösen"),
                  .cancellable = true,
                  .progressMaximum = 0},
                 [&](int&) { return !std::exchange(first, false); }, 0),
             LongOperationEnd::Finished);
    QCOMPARE(window->core().n(), 5);
    QTRY_COMPARE(window->core().n(), 1);
    QCOMPARE(cell("FeldB", 1, 1), QStringLiteral("8"));
  }

  // Reading a file can be cancelled: the read beside the window is held back until Escape has
  // been pressed in the progress dialog; the tables stay as they were.
  void openingCanBeCancelled() {
    put(path("held.csv"), "7;8\n");
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    FileCalls held = FileCalls::system();
    held.read = [&](int fd, void* buffer, std::size_t size) -> ssize_t {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      return ::read(fd, buffer, size);
    };
    window->setFileCalls(held);
    const auto release = [&] {
      const std::lock_guard lock(mutex);
      released = true;
      changed.notify_all();
    };
    bool cancelled = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("LongOperationDialog") && w->isVisible()) {
          dialog = w;
        }
      }
      if (dialog != nullptr && dialog->objectName() == QLatin1String("LongOperationDialog") &&
          !cancelled) {
        cancelled = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
        release();
      }
    });
    poll.start(10);
    answer = path("held.csv");
    press(Qt::Key_O, Qt::ControlModifier);
    poll.stop();
    window->setFileCalls(FileCalls::system());
    release();
    QVERIFY(cancelled);
    {
      const std::lock_guard lock(mutex);
      QVERIFY(entered);
    }
    QCOMPARE(window->core().n(), 5);
    QVERIFY(modals->take().isEmpty());
  }

  // A path of 40,223 characters: the box fits the screen and still names the file by its start
  // and its end.
  void theErrorForAVeryLongPathFitsTheScreen() {
    QString name = folder.path();
    while (name.size() < 40'223 - 9) {
      name += QStringLiteral("/abcdefgh");
    }
    name += QStringLiteral("/a.csv");
    answer = name;
    press(Qt::Key_O, Qt::ControlModifier);
    const QList<SeenModal> seen = modals->take();
    QCOMPARE(seen.size(), 1);
    const QRect screen = window->screen()->availableGeometry();
    QVERIFY2(
        seen[0].geometry.height() <= screen.height() && seen[0].geometry.width() <= screen.width(),
        qPrintable(QStringLiteral("%1 x %2")
                       .arg(seen[0].geometry.width())
                       .arg(seen[0].geometry.height())));
    QVERIFY(seen[0].text.startsWith(QStringLiteral("Die Datei „") + name.left(40)));
    QVERIFY(seen[0].text.contains(QStringLiteral("/a.csv“ lässt sich nicht lesen: ")));
  }

  // Where the system gives no thread (a process limit, no address space for a stack), a file
  // is read and written in slices on the window's thread, without an error.
  void filesOpenAndSaveWhereTheSystemGivesNoThread() {
    put(path("small.csv"), "7;8\n");
    answer = path("small.csv");
    {
      const gauss::testing::RefusedThreads refused(0);
      press(Qt::Key_O, Qt::ControlModifier);
      answer = path("again.csv");
      press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QVERIFY(modals->take().isEmpty());
    QCOMPARE(window->core().n(), 1);
    QCOMPARE(contents(answer), QByteArray("7;8\n"));
  }
};

QTEST_MAIN(SystemFilesWindowTest)
#include "system_files_window_test.moc"
