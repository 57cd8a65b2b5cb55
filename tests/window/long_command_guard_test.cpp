// While a long solve holds the window, no way in changes the tables, N or the selector's text,
// and the solve's result is that of the system on screen when it began. Each way in is one row
// of `waysIn()`: a new command, key, menu entry or drop path adds its row there.
//
// The coefficient [1, 1] is a 300-million-digit number, so that the workers read it for over a
// second; a paste over it used to free it under them (a use-after-free under ASan).
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/dominant_system.h"
#include "solving/solve.h"
#include "solving/state_lease.h"
#include "tests/solving/error_dialog_stand_ins.h"
#include "tests/window/grid_fixture.h"
#include "window/error_display.h"
#include "window/main_window.h"
#include "window/spin_edit.h"
#include "window/string_grid.h"

using namespace gauss;
using gauss::testing::SilentDialog;

namespace {

constexpr std::int32_t LargeN = SynchronousSolveLimit + 20;

// The benchmarks' diagonally dominant system; `leadingZeros` zeros before the first diagonal
// entry change its text, not its value.
void fill(GaussCore& core, std::int32_t n, std::size_t leadingZeros) {
  bench::fillDominantSystem(core, n);
  core.FeldA.setCell(1, 1, std::string(leadingZeros, '0') + core.FeldA.cell(1, 1));
}

// What may not change while the solve runs. The long cell is compared by its length and ends.
struct State {
  std::int32_t n = 0;
  std::string selector;
  QString selectorShown;
  std::vector<std::int32_t> counts;
  std::vector<std::string> cells;
  friend bool operator==(const State&, const State&) = default;
};

State stateOf(TGauss& window) {
  GaussCore& core = window.core();
  State s;
  s.n = core.n();
  s.selector = core.SpinEditN.text();
  s.selectorShown = window.findChild<SpinEdit*>(QStringLiteral("SpinEditN"))->lineEdit()->text();
  for (const TextTable* t : {&core.FeldA, &core.FeldB, &core.FeldX}) {
    s.counts.push_back(t->colCount());
    s.counts.push_back(t->rowCount());
    for (std::int32_t r = 0; r <= t->rowCount(); ++r) {
      t->forEachInRow(r, 0, t->colCount(), [&](std::int32_t, std::string_view text) {
        s.cells.emplace_back(text.size() > 64
                                 ? std::string(text.substr(0, 16)) + std::to_string(text.size()) +
                                       std::string(text.substr(text.size() - 16))
                                 : std::string(text));
      });
    }
  }
  return s;
}

struct WayIn {
  const char* name;
  std::function<void()> drive;
};

}  // namespace

class LongCommandGuardTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

 private:
  // A sound system file, which any way of opening it would load.
  QTemporaryFile systemFile;
  int fileQuestions = 0;

  void press(const char* name) {
    QAccessible::queryAccessibleInterface(control<QWidget>(name))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
  }

  // Every way by which a request reaches the program, each driven once during the solve.
  std::vector<WayIn> waysIn(QPointer<QMenu> menu) {
    GaussCore& core = window->core();
    return {
        {"Rückgängig chosen in the open context menu of FeldA",
         [menu] {
           QVERIFY(menu && menu->isVisible());
           // Triggered, not clicked: the menu stays open for the next row.
           bool found = false;
           for (QAction* action : menu->actions()) {
             if (action->text().startsWith(QStringLiteral("Rückgängig: Eingabe"))) {
               found = true;
               action->trigger();
             }
           }
           QVERIFY(found);
         }},
        {"Ausschneiden chosen in the open context menu of FeldA",
         [menu] {
           QVERIFY(menu && menu->isVisible());
           QAction* cut = menu->actions().at(0);
           QCOMPARE(cut->text(), QStringLiteral("Ausschneiden"));
           QVERIFY(cut->isEnabled());
           cut->trigger();
         }},
        {"Einfügen chosen in the open context menu of FeldA",
         [this, menu] {
           QVERIFY(menu && menu->isVisible());
           // The keys through the window with the keyboard focus, as the display server
           // delivers them; Qt hands them to the open popup, which can still be used.
           QTest::keyClick(window->windowHandle(), Qt::Key_Down);
           QTest::keyClick(window->windowHandle(), Qt::Key_Down);
           QTest::keyClick(window->windowHandle(), Qt::Key_Down);
           // Still open: the progress dialog, due half a second into the solve, closes it.
           QVERIFY(menu && menu->isVisible());
           QAction* paste = menu->actions().at(2);
           QCOMPARE(paste->text(), QStringLiteral("Einfügen"));
           QCOMPARE(menu->activeAction(), paste);
           QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
           if (menu) {
             paste->trigger();
           }
         }},
        {"Strg+V in FeldA",
         [this] { QTest::keyClick(grid("FeldA"), Qt::Key_V, Qt::ControlModifier); }},
        {"Strg+X in FeldA",
         [this] { QTest::keyClick(grid("FeldA"), Qt::Key_X, Qt::ControlModifier); }},
        {"Strg+Z, Strg+Y and Strg+Umschalt+Z in FeldA",
         [this] {
           QTest::keyClick(grid("FeldA"), Qt::Key_Z, Qt::ControlModifier);
           QTest::keyClick(grid("FeldA"), Qt::Key_Y, Qt::ControlModifier);
           QTest::keyClick(grid("FeldA"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
         }},
        {"Strg+O, Strg+S and Strg+Umschalt+S in FeldA, and a file given to open",
         [this] {
           QTest::keyClick(grid("FeldA"), Qt::Key_O, Qt::ControlModifier);
           QTest::keyClick(grid("FeldA"), Qt::Key_S, Qt::ControlModifier);
           QTest::keyClick(grid("FeldA"), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
           // As `gauss FILE` and a drop open it: through dispatch() from the event loop.
           dispatch([this] { window->openFile(systemFile.fileName()); });
           QCOMPARE(fileQuestions, 0);
         }},
        {"a file dropped onto the window",
         [this] {
           QMimeData data;
           data.setUrls({QUrl::fromLocalFile(systemFile.fileName())});
           QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
           QApplication::sendEvent(window.get(), &drop);
           QTest::qWait(20);
         }},
        {"a context menu asked for on FeldB",
         [this] {
           QContextMenuEvent event(QContextMenuEvent::Keyboard, {5, 5}, {5, 5});
           QApplication::sendEvent(grid("FeldB")->viewport(), &event);
           QVERIFY(grid("FeldB")->findChild<QMenu*>() == nullptr);
         }},
        {"typing into FeldA", [this] { QTest::keyClicks(grid("FeldA"), "7"); }},
        {"typing into the selector", [this] { QTest::keyClicks(selectorBox(), "2"); }},
        {"a click on Beispiel",
         [this] {
           // Through the window, as the display server delivers it.
           QWidget* beispiel = control<QWidget>("Beispiel");
           QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                             beispiel->mapTo(window.get(), beispiel->rect().center()));
         }},
        {"Beispiel pressed by assistive technology",
         [this] {
           press("Beispiel");
           QTest::qWait(150);  // the press clicks 100 ms later
         }},
        {"Rechne pressed by assistive technology",
         [this] {
           press("Rechne");
           QTest::qWait(150);
         }},
        {"N set through the selector's accessible value",
         [this] {
           QAccessible::queryAccessibleInterface(control<QWidget>("SpinEditN"))
               ->valueInterface()
               ->setCurrentValue(4);
         }},
        {"the selector's text replaced through its accessible editable text",
         [this] {
           QAccessibleInterface* edit =
               QAccessible::queryAccessibleInterface(control<QWidget>("SpinEditN"));
           QVERIFY(edit->editableTextInterface() != nullptr);
           edit->editableTextInterface()->replaceText(0, edit->textInterface()->characterCount(),
                                                      QStringLiteral("3"));
           edit->editableTextInterface()->insertText(0, QStringLiteral("1"));
         }},
        {"the selector's text set as its accessible value",
         [this] {
           QAccessible::queryAccessibleInterface(control<QWidget>("SpinEditN"))
               ->setText(QAccessible::Value, QStringLiteral("2000"));
         }},
        {"the open cell editor of FeldB edited through its accessible text",
         [this] {
           QWidget* editor = grid("FeldB")->cellEditor();
           QVERIFY(editor != nullptr && editor->isVisible());
           QAccessible::queryAccessibleInterface(editor)->editableTextInterface()->insertText(
               0, QStringLiteral("9"));
         }},
        {"Strg+V of a block, Strg+Z and Strg+Y in the open cell editor of FeldB",
         [this] {
           QWidget* editor = grid("FeldB")->cellEditor();
           QVERIFY(editor != nullptr && editor->isVisible());
           QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
           QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
           QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
           QVERIFY(grid("FeldB")->isEditing());
         }},
        {"a timer that runs a handler through dispatch()",
         [this] {
           bool ran = false;
           QTimer::singleShot(0, window.get(), [&] { dispatch([&] { ran = true; }); });
           QTest::qWait(20);
           QVERIFY(!ran);
         }},
        {"handlers and writes that bypass dispatch()",
         [&core] {
           core.BeispielClick(nullptr);
           core.RechneClick(nullptr);
           core.SpinEditN.setText("3");
           core.SpinEditNChange(nullptr);
           core.FeldA.setCell(1, 1, "1");
           core.FeldB.setCell(1, 1, "1");
           core.FeldX.setCell(1, 1, "1");
           core.FeldA.setRowCount(2);
           core.FeldB.writeRowLabels(7000);
           if (auto undo = core.history.undo()) {
             undo->run();
           }
         }},
        // The window's own keys, pressed in FeldB's open editor (not where the focus is now:
        // the progress dialog's "Abbrechen" takes Return). A shortcut clicks Rechne 100 ms later.
        {"Strg+Eingabe",
         [this] {
           QTest::keyClick(grid("FeldB")->cellEditor(), Qt::Key_Return, Qt::ControlModifier);
           QTest::qWait(150);
         }},
        {"Strg+Enter on the keypad",
         [this] {
           QTest::keyClick(grid("FeldB")->cellEditor(), Qt::Key_Enter,
                           Qt::ControlModifier | Qt::KeypadModifier);
           QTest::qWait(150);
         }},
        // Backwards through FeldX into the selector and out of it, which would set N to 10.
        {"Strg+Umschalt+Tab three times",
         [this] {
           for (int i = 0; i < 3; ++i) {
             QTest::keyClick(grid("FeldB")->cellEditor(), Qt::Key_Backtab,
                             Qt::ControlModifier | Qt::ShiftModifier);
           }
         }},
    };
  }

 private slots:
  void initTestCase() { setApplicationTitle(); }

  void init() {
    open();
    QVERIFY(systemFile.open());
    systemFile.write("1;2\n");
    systemFile.flush();
    fileQuestions = 0;
    window->setFileChooser([this](TGauss::FileQuestion, const QString&) {
      ++fileQuestions;
      return systemFile.fileName();
    });
  }
  void cleanup() { close(); }

  void noWayInChangesTheStateDuringALongSolve() {
    fill(window->core(), LargeN, 300'000'000);
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\n3\t4"));
    // A step to undo, in a cell the solve does not read.
    {
      const TableHistory::Scope step(window->core().history, "Eingabe",
                                     {&window->core().FeldB, 1, LargeN + 2});
      window->core().FeldB.setCell(1, LargeN + 2, "undo me");
    }
    // An editor open in FeldB, and the context menu of FeldA open over its current cell [1, 1].
    grid("FeldB")->setFocus();
    grid("FeldB")->setCurrentCell(1, 2);
    QTest::keyClick(grid("FeldB"), Qt::Key_F2);
    QVERIFY(grid("FeldB")->cellEditor() != nullptr);
    grid("FeldA")->setCurrentCell(1, 1);
    const QPoint at = grid("FeldA")->cellRect(1, 1).center();
    QContextMenuEvent open(QContextMenuEvent::Mouse, at,
                           grid("FeldA")->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid("FeldA")->viewport(), &open);
    const QPointer<QMenu> menu =
        grid("FeldA")->findChild<QMenu*>(QStringLiteral("GridContextMenu"));
    QVERIFY(menu);
    QVERIFY(QTest::qWaitForWindowExposed(menu));

    const State before = stateOf(*window);
    QStringList changedBy;
    bool drove = false;
    bool heldThroughout = true;
    QTimer driver;
    driver.setInterval(10);
    connect(&driver, &QTimer::timeout, this, [&] {
      if (drove || !StateLease::heldByCommand()) {
        return;
      }
      drove = true;
      for (const WayIn& way : waysIn(menu)) {
        way.drive();
        if (!(stateOf(*window) == before)) {
          changedBy << QLatin1String(way.name);
        }
      }
      heldThroughout = StateLease::heldByCommand();
    });
    driver.start();
    // As a screen reader would start it, with the menu open.
    press("Rechne");
    QTRY_VERIFY_WITH_TIMEOUT(!window->core().FeldX.cell(1, 1).empty(), 60000);
    driver.stop();

    QVERIFY(drove);
    // Otherwise the solve ended before the last way in, and the test proves less than it says.
    QVERIFY(heldThroughout);
    QVERIFY2(changedBy.isEmpty(), qPrintable(changedBy.join(QStringLiteral("; "))));

    // The result is that of the system as it stood.
    SilentDialog silent;
    GaussCore reference(silent);
    reference.decimalSeparator().set(',');
    reference.FormCreate(nullptr);
    fill(reference, LargeN, 0);
    reference.RechneClick(nullptr);
    State after = stateOf(*window);
    for (std::int32_t r = 1; r <= LargeN; ++r) {
      QCOMPARE(window->core().FeldX.cell(1, r), reference.FeldX.cell(1, r));
    }
    QCOMPARE(after.n, before.n);
    QCOMPARE(after.selector, before.selector);
    QCOMPARE(after.selectorShown, before.selectorShown);
    QCOMPARE(window->core().FeldA.cell(2, 1), reference.FeldA.cell(2, 1));
    QCOMPARE(window->core().FeldB.cell(1, 2), reference.FeldB.cell(1, 2));

    // And the window takes input again.
    QVERIFY(!StateLease::heldByCommand());
    selectorBox()->selectAll();
    QTest::keyClicks(selectorBox(), "4");
    QCOMPARE(window->core().n(), 4);
  }
};

QTEST_MAIN(LongCommandGuardTest)
#include "long_command_guard_test.moc"
