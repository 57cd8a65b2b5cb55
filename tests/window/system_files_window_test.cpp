// Systems in files from the main window, offscreen: Ctrl+O, Ctrl+S and Ctrl+Shift+S and the
// context menu's entries, with the file dialog answered by the test; a file dropped onto the
// window; a file at fault shown as an error with the tables left as they were; a large file
// opened and saved while the event loop goes on.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <string>

#include "tests/window/grid_fixture.h"
#include "window/announcer.h"
#include "window/locale_settings.h"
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
    QCOMPARE(contents(answer), QByteArray("1;2;5;4\n3;1;4;11\n-2;5;9;-7\n"));
    // Said once, by the file's name; the focus stays.
    QCOMPARE(said.size(), 1);
    QCOMPARE(said[0][0].toString(), QStringLiteral("Gespeichert: example.csv"));
    QVERIFY(grid("FeldA")->hasFocus());

    // Typed text is saved as it stands, also while its editor is open.
    clickCell("FeldB", 1, 1);
    QTest::keyClicks(nullptr, QStringLiteral("4,5"));
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(contents(answer), QByteArray("1;2;5;4,5\n3;1;4;11\n-2;5;9;-7\n"));

    // Saving under another name asks again; answering nothing saves nothing.
    answer.clear();
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(questions.size(), 2);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"example.csv"});
    QCOMPARE(said.size(), 2);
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
    QCOMPARE(texts, (QStringList{"Kopieren\tStrg+C", "Öffnen …\tStrg+O", "Speichern\tStrg+S",
                                 "Speichern unter …\tStrg+Umschalt+S"}));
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
                            "Koeffizienten und die rechte Seite)")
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
};

QTEST_MAIN(SystemFilesWindowTest)
#include "system_files_window_test.moc"
