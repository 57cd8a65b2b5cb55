// Where the keyboard focus goes around the grids of the main window, offscreen: a scroll bar
// takes none, so the selector is not left behind the user's back, and keys sent to a window that
// Qt does not think active reach the grid after an Enter closed its editor.
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "tests/window/grid_fixture.h"
#include "window/controls/spin_edit.h"
#include "window/controls/string_grid.h"
#include "window/main/main_window.h"

using namespace gauss;

class GridFocusTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

 private slots:
  void init() { open(); }
  void cleanup() { close(); }

  void scrollBarsLeaveTheSelectorAlone() {
    // Above 10 the selector holds its text until it is left; the tables can then be scrolled
    // by their bars without leaving it.
    QTest::mouseClick(selectorBox(), Qt::LeftButton);
    QTest::keyClick(selectorBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(selectorBox(), QStringLiteral("2000000000"));
    QCOMPARE(window->core().n(), 2000000000);
    for (const char* name : {"FeldA", "FeldX", "FeldB"}) {
      QScrollBar* bar = grid(name)->verticalScrollBar();
      QTRY_VERIFY2(bar->isVisible(), name);
      const int before = bar->value();
      QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 40));
      QVERIFY2(bar->value() > before, name);
      QVERIFY(selectorBox()->hasFocus());
    }
    QScrollBar* across = grid("FeldA")->horizontalScrollBar();
    QTest::mouseClick(across, Qt::LeftButton, {},
                      QPoint(across->width() - 40, across->height() / 2));
    QVERIFY(across->value() > 0);
    QVERIFY(selectorBox()->hasFocus());
    QCOMPARE(selectorBox()->text(), QStringLiteral("2000000000"));
    QCOMPARE(window->core().n(), 2000000000);
  }

  void keysAfterEnterInAWindowThatIsNotActive() {
    // Without a window manager the X server sends keys to the window Qt does not think active;
    // they go to the widget that holds the window's focus.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!window->isActiveWindow());
    QWindow* target = window->windowHandle();
    QTest::keyClick(target, '7');
    QVERIFY(grid("FeldA")->isEditing());
    QTest::keyClick(target, Qt::Key_Return);
    QVERIFY(!grid("FeldA")->isEditing());
    QTest::keyClick(target, '.');  // opens the editor again; the key filter makes it ","
    QCOMPARE(window->core().FeldA.cell(1, 1), ",");
  }
};

QTEST_MAIN(GridFocusTest)
#include "grid_focus_test.moc"
