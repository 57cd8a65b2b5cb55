// The window „Rechenweg“, offscreen: Strg+R and the tables' context menu open it with the steps
// of the tables as they stand and FeldX untouched; headings known as headings and schemes as
// tables with headers; Strg+C and Strg+A copy plain text and HTML; Escape closes it, and it
// comes back in its place; „Neu berechnen“ and „alle Stellen“; the summary above ten
// equations; long work behind the long-work dialog, held by the gate, cancelled by „Abbrechen“.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <atomic>
#include <string>
#include <thread>

#include "solving/commands/rechenweg_report.h"
#include "solving/document/state_lease.h"
#include "tests/window/grid_fixture.h"
#include "window/controls/string_grid.h"
#include "window/main/main_window.h"
#include "window/main/rechenweg_window.h"

using namespace gauss;
using gauss::testing::cellCentre;
using gauss::testing::press;

// Qt Test calls init before and cleanup after each test slot, also when the slot failed, so open()
// and close() from the rig frame every test. The helpers keep no pointers: they search the widget
// tree again on each call, by object name or accessible name.
class RechenwegWindowTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

 private:
  // Null until the window has first been opened. Afterwards it also finds the window while hidden,
  // so after Escape the tests ask isVisible() and not whether the pointer is null.
  RechenwegWindow* rechenweg() const {
    return window->findChild<RechenwegWindow*>(QStringLiteral("Rechenweg"));
  }
  // A failing check in here returns only from this helper: the failure is recorded, but the
  // calling test goes on.
  void openByKey() {
    // The offscreen platform leaves the activation with a window that closes; a desktop gives
    // it back to the main window.
    window->windowHandle()->requestActivate();
    // The activation is only requested above and may take effect later; without this wait the key
    // could be sent while another window still has the focus.
    QTRY_COMPARE(QGuiApplication::focusWindow(), window->windowHandle());
    press(Qt::Key_R, Qt::ControlModifier);
    QVERIFY(rechenweg() != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(rechenweg()));
  }
  // Returns the first table with that accessible name, or null. Tests look the table up again
  // after each recomputation instead of keeping the pointer.
  QTableWidget* tableNamed(const QString& name) const {
    for (QTableWidget* t : rechenweg()->findChildren<QTableWidget*>()) {
      if (t->accessibleName() == name) {
        return t;
      }
    }
    return nullptr;
  }
  // The order is that of findChildren, and the tests rely on it: index 0 is the title with the
  // number of equations.
  QStringList headings() const {
    QStringList out;
    for (RechenwegHeading* h : rechenweg()->findChildren<RechenwegHeading*>()) {
      out << h->text();
    }
    return out;
  }
  // The expected texts with 3 equations, such as 0,3333333333 in the first scheme, depend on this
  // example; the check on n stops the helper if the click did not load it.
  void loadExample() {
    QTest::mouseClick(control<QPushButton>("Beispiel"), Qt::LeftButton);
    QCOMPARE(window->core().n(), 3);
  }

 private slots:
  void init() { open(); }
  void cleanup() { close(); }

  void ctrlROpensTheStepsAndLeavesFeldXAlone() {
    loadExample();
    // A marker the example does not produce: at the end cell 1 must still hold it and cell 2 must
    // still be empty, so neither overwriting nor filling goes unnoticed.
    window->core().FeldX.setCell(1, 1, "alt");
    openByKey();
    const QStringList h = headings();
    QVERIFY(h.size() > 9);
    QCOMPARE(h[0], QStringLiteral("Rechenweg für 3 Gleichungen"));
    QCOMPARE(h[1], QStringLiteral("Das Gleichungssystem, wie es gelesen wurde"));
    QVERIFY(h.contains(QStringLiteral("Schema nach Spalte 1")));
    // The first heading has the focus and is a heading to assistive technology.
    auto* first = rechenweg()->findChildren<RechenwegHeading*>().front();
    QVERIFY(first->hasFocus());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(first);
    QCOMPARE(accessible->role(), QAccessible::Heading);
    QCOMPARE(accessible->text(QAccessible::Name), h[0]);
    // A scheme is a table with row and column headers.
    QTableWidget* scheme = tableNamed(QStringLiteral("Schema nach Spalte 1"));
    QVERIFY(scheme != nullptr);
    // Indices count from 0, labels from 1: columns 0 to 2 are x1 to x3 and column 3 is b, row 2 is
    // Zeile 3. Item (0, 1) below is thus x2 in Zeile 1.
    QCOMPARE(scheme->horizontalHeaderItem(3)->text(), QStringLiteral("b"));
    QCOMPARE(scheme->verticalHeaderItem(2)->text(), QStringLiteral("Zeile 3"));
    QCOMPARE(scheme->item(0, 1)->text(), QStringLiteral("0,3333333333"));
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(scheme);
    QVERIFY(table->tableInterface() != nullptr);
    QAccessibleTableCellInterface* cell =
        table->tableInterface()->cellAt(0, 1)->tableCellInterface();
    // Qt makes the header cells' interfaces for the caller and keeps no record of them: the
    // caller gives them to the registry to be deleted.
    const QList<QAccessibleInterface*> columnHeaders = cell->columnHeaderCells();
    const QList<QAccessibleInterface*> rowHeaders = cell->rowHeaderCells();
    // Set up before the comparisons because a failing QCOMPARE leaves the function at once; the
    // guard still frees the header interfaces then.
    const auto freeHeaders = qScopeGuard([&] {
      for (QAccessibleInterface* header : columnHeaders + rowHeaders) {
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
      }
    });
    QCOMPARE(columnHeaders.front()->text(QAccessible::Name), QStringLiteral("x2"));
    QCOMPARE(rowHeaders.front()->text(QAccessible::Name), QStringLiteral("Zeile 1"));
    // Only the solve writes FeldX.
    QCOMPARE(window->core().FeldX.cell(1, 1), std::string("alt"));
    QCOMPARE(window->core().FeldX.cell(1, 2), std::string());
    QVERIFY(!rechenweg()->isModal());
  }

  // n is compared before and after the key, which tells a value that opening the window changed
  // from one that the typing never set.
  void fromTheSelectorNKeepsTheTypedValue() {
    typeIntoSelector(QStringLiteral("14"));
    QCOMPARE(window->core().n(), 14);
    press(Qt::Key_R, Qt::ControlModifier);
    QVERIFY(rechenweg() != nullptr && rechenweg()->isVisible());
    QCOMPARE(headings().front(), QStringLiteral("Rechenweg für 14 Gleichungen"));
    QCOMPARE(window->core().n(), 14);
    QCOMPARE(window->core().SpinEditN.text(), std::string("14"));
  }

  void contextMenuOpensIt() {
    loadExample();
    StringGrid* g = grid("FeldB");
    const QPoint pos = cellCentre(1, 1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, g->viewport()->mapToGlobal(pos));
    // sendEvent delivers the event before it returns, so the menu can be searched for right after
    // it. The position is given twice, in viewport and in global coordinates, as the event
    // requires.
    QApplication::sendEvent(g->viewport(), &event);
    auto* menu = g->findChild<QMenu*>(QStringLiteral("GridContextMenu"));
    QVERIFY(menu != nullptr);
    QAction* entry = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Rechenweg …")) {
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        entry = action;
      }
    }
    QVERIFY(entry != nullptr);
    QVERIFY(entry->isEnabled());
    // Triggering the action from code does not close the menu as a mouse click would, hence the
    // explicit close.
    entry->trigger();
    menu->close();
    QVERIFY(rechenweg() != nullptr && rechenweg()->isVisible());
    QCOMPARE(headings().front(), QStringLiteral("Rechenweg für 3 Gleichungen"));
  }

  void copiesTheSelectionAndAllOfItAsTextAndHtml() {
    loadExample();
    openByKey();
    QTableWidget* scheme = tableNamed(QStringLiteral("Schema nach Spalte 1"));
    scheme->setFocus(Qt::OtherFocusReason);
    // Rows 0 to 1 and columns 1 to 2, four cells. The copied text has three lines of three fields,
    // as the column headers and the row labels are added to the selection.
    scheme->setRangeSelected(QTableWidgetSelectionRange(0, 1, 1, 2), true);
    press(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(copied->text(), QStringLiteral("Zeile\tx2\tx3\nZeile 1\t0,3333333333\t1,333333333\n"
                                            "Zeile 2\t1,666666667\t3,666666667\n"));
    QVERIFY(copied->html().contains(QStringLiteral("<th scope=\"col\">x2</th>")));
    QVERIFY(copied->html().contains(QStringLiteral("<td>1,666666667</td>")));

    // A paragraph's selected words.
    QLabel* paragraph = rechenweg()->findChild<QLabel*>(QStringLiteral("RechenwegAbsatz"));
    paragraph->setFocus(Qt::OtherFocusReason);
    // The first ten characters. The expected text is read back from the label, so the test does
    // not depend on the paragraph's wording; the copy adds a line end.
    paragraph->setSelection(0, 10);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), paragraph->selectedText() + "\n");

    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    // Fetched again because the pointer from the earlier copy may no longer be valid once the
    // clipboard's contents have changed.
    copied = QGuiApplication::clipboard()->mimeData();
    const Report& report = rechenweg()->report();
    // The expectation comes from the report's own text and HTML functions, so this shows that all
    // of the report was copied; the literal header line below checks the layout independently.
    QCOMPARE(copied->text(), QString::fromStdString(reportPlainText(report)));
    QCOMPARE(copied->html(), QString::fromStdString(reportHtml(report)));
    QVERIFY(copied->text().contains(QStringLiteral("Zeile\tx1\tx2\tx3\tb\n")));
  }

  void escapeClosesAndItComesBackInItsPlace() {
    loadExample();
    openByKey();
    rechenweg()->setGeometry(120, 90, 640, 480);
    // Read back after setting, so the later comparison uses the geometry the window really took.
    const QRect placed = rechenweg()->geometry();
    rechenweg()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rechenweg()));
    press(Qt::Key_Escape);
    QVERIFY(!rechenweg()->isVisible());
    openByKey();
    QVERIFY(rechenweg()->isVisible());
    QCOMPARE(rechenweg()->geometry(), placed);
  }

  void recomputesTheTablesAsTheyAreNow() {
    loadExample();
    openByKey();
    // Every digit on request, without computing again.
    rechenweg()->findChild<QCheckBox*>(QStringLiteral("AlleStellen"))->setChecked(true);
    QCOMPARE(tableNamed(QStringLiteral("Schema nach Spalte 1"))->item(0, 1)->text(),
             QStringLiteral("0,33333333333333333334"));
    window->core().FeldA.setCell(1, 1, "7");
    QTest::mouseClick(rechenweg()->findChild<QPushButton*>(QStringLiteral("NeuBerechnen")),
                      Qt::LeftButton);
    QCOMPARE(tableNamed(QStringLiteral("Gelesene Zellen"))->item(0, 0)->text(),
             QStringLiteral("7"));
    window->core().FeldA.setCell(1, 1, "8");
    // This time the key is pressed in the steps window itself, which must read the tables again
    // just as the button did: 7 came by the button, 8 comes by the key.
    rechenweg()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rechenweg()));
    press(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(tableNamed(QStringLiteral("Gelesene Zellen"))->item(0, 0)->text(),
             QStringLiteral("8"));
  }

  void aboveTenEquationsShowsTheWholeSolution() {
    GaussCore& core = window->core();
    core.SpinEditN.setText("14");
    for (std::int32_t r = 1; r <= 14; ++r) {
      for (std::int32_t c = 1; c <= 14; ++c) {
        // Each row sums to 20 + 13 · 1 = 33, the right side set below, so every unknown is exactly
        // 1.
        core.FeldA.setCell(c, r, r == c ? "20" : "1");
      }
      core.FeldB.setCell(1, r, "33");
    }
    openByKey();
    QVERIFY(!headings().contains(QStringLiteral("Schema nach Spalte 1")));
    QVERIFY(headings().contains(QStringLiteral("Zusammenfassung der Schritte")));
    QTableWidget* x = tableNamed(QStringLiteral("Lösung x"));
    QVERIFY(x != nullptr);
    QCOMPARE(x->rowCount(), 14);
    QCOMPARE(x->verticalHeaderItem(13)->text(), QStringLiteral("X14"));
    QCOMPARE(x->item(13, 0)->text(), QStringLiteral("1"));
  }

  void longWorkRunsBehindTheDialogAndAbbrechenStopsIt() {
    loadExample();
    openByKey();
    const QString before = headings().front();
    press(Qt::Key_Escape);
    QVERIFY(!rechenweg()->isVisible());
    // The work waits on the test's latch until it is released or cancelled.
    std::atomic<bool> release{false};
    std::atomic<bool> waiting{false};
    // With a limit of 0 even the three equations of the example take the path behind the dialog.
    // The window had to be opened once before, since the limit and the latch are set on it.
    rechenweg()->setSynchronousLimit(0);
    // Runs on the worker thread while the poll timer runs on the window's thread, so the shared
    // flags are atomic. The lambda refers to locals of this test; both commands end inside their
    // key press, before those locals go.
    rechenweg()->setWorkerLatch([&](const EliminationMonitor& monitor) {
      waiting = true;
      while (!release && !monitor.cancelled) {
        std::this_thread::yield();
      }
    });
    bool dialogSeen = false;
    bool heldMeanwhile = false;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* dialog = window->findChild<QWidget*>(QStringLiteral("LongOperationDialog"));
      // Both conditions are needed: the cancel must meet a visible dialog and a worker that has
      // already entered the latch.
      if (dialog == nullptr || !dialog->isVisible() || !waiting) {
        return;
      }
      dialogSeen = true;
      heldMeanwhile = StateLease::heldByCommand() && !StateLease::writesAllowed();
      // Stopped before the click, so that no further timeout presses the button again.
      poll.stop();
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("LongOperationCancel")),
                        Qt::LeftButton);
    });
    poll.start();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    press(Qt::Key_R, Qt::ControlModifier);
    // Checked without waiting: the key press returns only when the command has ended, and the
    // timer fired in the meantime.
    QVERIFY(dialogSeen);
    QVERIFY(heldMeanwhile);
    QVERIFY(StateLease::writesAllowed());
    // Cancelled: the window stays as it was, closed.
    QVERIFY(!rechenweg()->isVisible());
    // The hidden window still holds the earlier steps; a cancelled computation must not replace
    // them.
    QCOMPARE(headings().front(), before);

    // Released once the dialog is up: the steps arrive.
    waiting = false;
    // Removes the cancelling handler, which would otherwise fire beside the new one and cancel
    // this run as well.
    disconnect(&poll, nullptr, this, nullptr);
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* dialog = window->findChild<QWidget*>(QStringLiteral("LongOperationDialog"));
      if (dialog != nullptr && dialog->isVisible() && waiting) {
        poll.stop();
        release = true;
      }
    });
    poll.start();
    press(Qt::Key_R, Qt::ControlModifier);
    // Only the handler sets this, so it shows that the dialog appeared in the second run too and
    // that the steps did not arrive without it.
    QVERIFY(release);
    QVERIFY(rechenweg()->isVisible());
    QCOMPARE(headings().front(), QStringLiteral("Rechenweg für 3 Gleichungen"));
    QVERIFY(StateLease::writesAllowed());
  }
};

QTEST_MAIN(RechenwegWindowTest)
#include "rechenweg_window_test.moc"
