// Undo and redo in the main window, offscreen: Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z from wherever the
// focus is, the cell editor and the selector keeping those keys for their own text, the
// grids' context menu naming the step, a cut, and a large paste taken back in steps.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <string>

#include "tests/window/grid_fixture.h"
#include "window/announcer.h"
#include "window/cell_editor.h"
#include "window/main_window.h"
#include "window/string_grid.h"

using namespace gauss;
using gauss::testing::cellCentre;
using gauss::testing::press;

class HistoryWindowTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

 private:
  QString cell(const char* name, int col, int row) {
    return QString::fromStdString(table(name).cell(col, row));
  }
  // The texts of a grid's context menu over [1, 1], each with its enabled state.
  QStringList menuEntries(const char* name) {
    StringGrid* g = grid(name);
    qDeleteAll(g->findChildren<QMenu*>(QStringLiteral("GridContextMenu")));
    const QPoint pos = cellCentre(1, 1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, g->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(g->viewport(), &event);
    auto* menu = g->findChild<QMenu*>(QStringLiteral("GridContextMenu"));
    QStringList entries;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) {
        entries << (action->isEnabled() ? "" : "-") + action->text().section('\t', 0, 0);
      }
    }
    menu->close();
    // The offscreen platform does not hand the activation back from a closed popup.
    window->activateWindow();
    [&] { QVERIFY(QTest::qWaitForWindowActive(window.get())); }();
    return entries;
  }
  // How often a timer of the window's event loop fired while Ctrl+`key` ran.
  int ticksWhilePressed(Qt::Key key) {
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    press(key, Qt::ControlModifier);
    return ticks;
  }
  QStringList undoEntries(const char* name) {
    const QStringList all = menuEntries(name);
    QStringList found;
    for (const QString& e : all) {
      if (e.contains(QStringLiteral("Rückgängig")) || e.contains(QStringLiteral("Wiederholen"))) {
        found << e;
      }
    }
    return found;
  }

 private slots:
  void init() { open(); }
  void cleanup() { close(); }

  void typingIsUndoneFromWhereverTheFocusIs() {
    // One editor session per cell: 7,5 into [1, 1], then 8 into [2, 1] by Tab.
    QTest::keyClicks(nullptr, QStringLiteral("7.5"));
    press(Qt::Key_Tab);
    QTest::keyClicks(nullptr, QStringLiteral("8"));
    press(Qt::Key_Return);
    QCOMPARE(cell("FeldA", 1, 1), QStringLiteral("7,5"));
    QCOMPARE(undoEntries("FeldB"),
             (QStringList{QStringLiteral("Rückgängig: Eingabe"), QStringLiteral("-Wiederholen")}));

    // From the example button, which has no use for the key.
    control<QPushButton>("Beispiel")->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 2, 1), QString());
    // The cell where the step happened is current again, in its grid with the focus.
    QVERIFY(grid("FeldA")->hasFocus());
    QCOMPARE(QPoint(grid("FeldA")->currentColumn(), grid("FeldA")->currentRow()), QPoint(2, 1));
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 1, 1), QString());
    QCOMPARE(undoEntries("FeldA"),
             (QStringList{QStringLiteral("-Rückgängig"), QStringLiteral("Wiederholen: Eingabe")}));
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 1, 1), QStringLiteral("7,5"));
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(cell("FeldA", 2, 1), QStringLiteral("8"));
  }

  // A paste, its undo and redo and the example are each said once, briefly, by the window's
  // notification; the focus stays in the table (the undone cell was current already).
  void whatHappenedIsAnnouncedOnce() {
    window->core().SpinEditN.setText("300");
    QString lines;
    for (int r = 1; r <= 300; ++r) {
      lines += QString::number(r) + '\n';
    }
    QGuiApplication::clipboard()->setText(lines);
    grid("FeldB")->setFocus();
    QSignalSpy said(control<Announcer>("Announcer"), &Announcer::announced);
    const auto heard = [&](const char* expected) {
      QTRY_COMPARE(said.size(), 1);
      QCOMPARE(said.takeFirst()[0].toString(), QString::fromUtf8(expected));
      QVERIFY(grid("FeldB")->hasFocus());
      QCOMPARE(QPoint(grid("FeldB")->currentColumn(), grid("FeldB")->currentRow()), QPoint(1, 1));
    };
    press(Qt::Key_V, Qt::ControlModifier);
    heard("Eingefügt: 300 Zeilen");
    QCOMPARE(cell("FeldB", 1, 300), QStringLiteral("300"));
    press(Qt::Key_Z, Qt::ControlModifier);
    heard("Rückgängig: Einfügen, Zeile 1, Spalte 1");
    QCOMPARE(cell("FeldB", 1, 300), QString());
    press(Qt::Key_Y, Qt::ControlModifier);
    heard("Wiederholen: Einfügen, Zeile 1, Spalte 1");
    QGuiApplication::clipboard()->setText(QStringLiteral("7"));
    press(Qt::Key_V, Qt::ControlModifier);
    heard("Eingefügt: 1 Zeile");
    control<QPushButton>("Beispiel")->click();
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(said.takeFirst()[0].toString(), QStringLiteral("Beispiel geladen"));
  }

  void anOpenEditorAndTheSelectorKeepTheKeysForTheirOwnText() {
    QTest::keyClicks(nullptr, QStringLiteral("12"));
    auto* editor = qobject_cast<CellEditor*>(grid("FeldA")->cellEditor());
    QVERIFY(editor != nullptr);
    press(Qt::Key_Z, Qt::ControlModifier);
    // The editor took back its last edit; the cell follows it and the editor stays open.
    QVERIFY(grid("FeldA")->isEditing());
    QCOMPARE(cell("FeldA", 1, 1), QString::fromStdString(editor->text()));
    QVERIFY(cell("FeldA", 1, 1) != QStringLiteral("12"));
    press(Qt::Key_Return);

    QLineEdit* box = selectorBox();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("4"));
    QCOMPARE(window->core().n(), 4);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("5"));
  }

  void theExampleIsUndoneWithItsN() {
    clickCell("FeldA", 3, 3);
    QTest::keyClicks(nullptr, QStringLiteral("mine"));
    QTest::mouseClick(control<QPushButton>("Beispiel"), Qt::LeftButton);
    QCOMPARE(window->core().n(), 3);
    QCOMPARE(cell("FeldA", 3, 3), QStringLiteral("9"));
    QCOMPARE(undoEntries("FeldX").first(), QStringLiteral("Rückgängig: Beispiel"));
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window->core().n(), 5);
    QCOMPARE(selectorBox()->text(), QStringLiteral("5"));
    QCOMPARE(cell("FeldA", 3, 3), QStringLiteral("mine"));
    QCOMPARE(cell("FeldB", 1, 1), QString());
  }

  void aCutIsOneStepThatUndoTakesBack() {
    TextTable& a = window->core().FeldA;
    a.setCell(2, 2, "1");
    a.setCell(3, 3, "x\ty");
    a.setCell(4, 2, "o");
    grid("FeldA")->setFocus();
    grid("FeldA")->setCurrentCell(3, 3);
    press(Qt::Key_Up, Qt::ShiftModifier);
    press(Qt::Key_Left, Qt::ShiftModifier);  // [2..3] x [2..3], [2, 2] current
    press(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 2, 2), QString());
    QCOMPARE(cell("FeldA", 3, 3), QString());
    QCOMPARE(undoEntries("FeldA"), (QStringList{QStringLiteral("Rückgängig: Ausschneiden"),
                                                QStringLiteral("-Wiederholen")}));
    grid("FeldA")->setCurrentCell(5, 5);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 2, 2), QStringLiteral("1"));
    QCOMPARE(cell("FeldA", 3, 3), QStringLiteral("x\ty"));
    QCOMPARE(cell("FeldA", 4, 2), QStringLiteral("o"));
    QCOMPARE(QPoint(grid("FeldA")->currentColumn(), grid("FeldA")->currentRow()), QPoint(2, 2));
    QCOMPARE(undoEntries("FeldA"), (QStringList{QStringLiteral("-Rückgängig"),
                                                QStringLiteral("Wiederholen: Ausschneiden")}));
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 2, 2), QString());
    QCOMPARE(cell("FeldA", 3, 3), QString());
    QCOMPARE(cell("FeldA", 4, 2), QStringLiteral("o"));
  }

  // 300 x 300 cells: beyond what a cut empties inside the key press.
  void aLargeCutEmptiesInStepsWithTheWindowAlive() {
    window->core().SpinEditN.setText("300");
    QCOMPARE(window->core().n(), 300);
    TextTable& a = window->core().FeldA;
    for (int r = 1; r <= 300; ++r) {
      for (int c = 1; c <= 300; ++c) {
        a.setCell(c, r, std::to_string(c));
      }
    }
    grid("FeldA")->setFocus();
    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(grid("FeldA")->selection(), (CellRange{1, 1, 300, 300}));
    QVERIFY(ticksWhilePressed(Qt::Key_X) > 1);
    QCOMPARE(cell("FeldA", 1, 1), QString());
    QCOMPARE(cell("FeldA", 300, 300), QString());
    QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("299\t300")));
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 300, 300), QStringLiteral("300"));
    QCOMPARE(cell("FeldA", 1, 1), QStringLiteral("1"));
  }

  void aLargePasteIsUndoneInStepsWithTheWindowAlive() {
    // 400 x 400 cells: beyond what runs inside the key press.
    std::string block;
    for (int r = 0; r < 400; ++r) {
      for (int c = 0; c < 400; ++c) {
        block += (c == 0 ? "" : "\t") + std::to_string(r * 400 + c);
      }
      block += '\n';
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(block));
    grid("FeldB")->setFocus();
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell("FeldB", 400, 400), QStringLiteral("159999"));

    const int timerTicks = ticksWhilePressed(Qt::Key_Z);
    QCOMPARE(cell("FeldB", 400, 400), QString());
    QCOMPARE(cell("FeldB", 1, 1), QString());
    // The event loop ran between the steps.
    QVERIFY(timerTicks > 1);
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(cell("FeldB", 400, 400), QStringLiteral("159999"));
    QCOMPARE(cell("FeldB", 1, 1), QStringLiteral("0"));
  }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
