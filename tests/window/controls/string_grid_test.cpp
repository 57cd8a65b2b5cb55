// The string grid driven by keys and mouse, offscreen, over tables shaped like the window's.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>
#include <QtTest>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

#include "tests/window/caret_blink.h"
#include "tests/window/grid_fixture.h"
#include "tests/window/modal_watcher.h"
#include "window/controls/cell_editor.h"
#include "window/controls/cell_painting.h"
#include "window/controls/string_grid.h"

using gauss::CellEditor;
using gauss::CellRange;
using gauss::StringGrid;
using gauss::TextTable;
using gauss::testing::coefficientTable;
using gauss::testing::FeldAOptions;
using gauss::testing::FeldBOptions;
using gauss::testing::FeldXOptions;
using gauss::testing::GridWindow;
using gauss::testing::MaxCount;
using gauss::testing::UnexpectedModals;
using gauss::testing::vectorTable;

namespace {

// The decimal-point key filter's effect, recording every character it is shown.
struct RecordingHandler {
  std::vector<char32_t> seen;
  void attach(StringGrid& grid) {
    grid.setKeyPressHandler([this](char32_t& c) {
      seen.push_back(c);
      if (c == U'.') {
        c = U',';
      }
    });
  }
};

}  // namespace

class StringGridTest : public QObject {
  Q_OBJECT

  UnexpectedModals modals;

 private slots:
  // A dialog that nothing expected fails the test instead of blocking it.
  void init() { modals.start(); }
  void cleanup() { QVERIFY(modals.noneSeen()); }

  void typingStoresAtOnce_data();
  void typingStoresAtOnce();
  void handlerSeesEachCharacterOnce();
  void editorOpening();
  void caretBlinksHoweverTheEditorOpened_data();
  void caretBlinksHoweverTheEditorOpened();
  void escapeKeepsText();
  void verticalKeysCloseAndMove_data();
  void verticalKeysCloseAndMove();
  void tabCyclesThroughBodyCells();
  void tabLeavesGridWithoutTabs();
  void headerNeverCurrentByKeys_data();
  void headerNeverCurrentByKeys();
  void headerNeverCurrentByMouse();
  void clicksOpenAndCloseEditor();
  void focusAndNoFocusButton();
  void keysInAnInactiveWindow();
  void scrollBarsTakeNoFocus();
  void gridWithoutEditingIgnoresTyping();
  void shiftArrowsSelect();
  void mouseDragSelects();
  void dragPastEdgeScrolls();
  void wheelMovesOneRow();
  void pasteKeepsFullStop();
  void composedTextPassesHandler();
  void countsChangeClampsCurrent();
  void scrollBarsOnlyWhenNeeded_data();
  void scrollBarsOnlyWhenNeeded();
  void paintsHeaderBodyAndCurrent();
  void focusRectangleWhereTheFocusIs();
  void editorDrawsTextOnTheCellsPixels_data();
  void editorDrawsTextOnTheCellsPixels();
  void hugeCellEditsAtOnce();
  void hugeBlockPastedIntoAnOpenEditor();
  void hugeTable_data();
  void hugeTable();
};

void StringGridTest::typingStoresAtOnce_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("mapFullStop");
  QTest::addColumn<QString>("after");
  QTest::newRow("7 into empty") << ""
                                << "7" << true << "7";
  QTest::newRow("7 replaces 12") << "12"
                                 << "7" << true << "7";
  QTest::newRow(". with filter") << "3"
                                 << "." << true << ",";
  QTest::newRow(". without filter") << "3"
                                    << "." << false << ".";
  QTest::newRow("1.5 with filter") << ""
                                   << "1.5" << true << "1,5";
  QTest::newRow("umlaut") << "" << QString::fromUtf8("ä") << false << QString::fromUtf8("ä");
  QTest::newRow("euro sign") << "x" << QString::fromUtf8("€1") << true << QString::fromUtf8("€1");
}

void StringGridTest::typingStoresAtOnce() {
  QFETCH(QString, before);
  QFETCH(QString, typed);
  QFETCH(bool, mapFullStop);
  QFETCH(QString, after);
  GridWindow w(coefficientTable(), FeldAOptions);
  QVERIFY(w.activated);
  w.table.setCell(1, 1, before.toStdString());
  RecordingHandler filter;
  if (mapFullStop) {
    filter.attach(*w.grid);
  }
  w.type(typed);
  // No Enter: the cell follows the editor at every keystroke.
  QVERIFY(w.grid->isEditing());
  QCOMPARE(w.cell(1, 1), after);
  QCOMPARE(QString::fromStdString(w.editor()->text()), after);
}

void StringGridTest::handlerSeesEachCharacterOnce() {
  GridWindow w(coefficientTable(), FeldAOptions);
  RecordingHandler h;
  h.attach(*w.grid);
  w.type("1");  // opens the editor and passes the handler there, once
  w.type(".");
  w.key(Qt::Key_Backspace);
  w.type(".");
  w.key(Qt::Key_Return);  // closes
  QVERIFY(!w.grid->isEditing());
  w.key(Qt::Key_Return);  // opens
  QVERIFY(w.grid->isEditing());
  w.key(Qt::Key_Escape);
  w.key(Qt::Key_Tab);
  const std::vector<char32_t> expected{U'1', U'.', U'\b', U'.', U'\r', U'\r', 27, U'\t'};
  QCOMPARE(h.seen, expected);
  QCOMPARE(w.cell(1, 1), "1,");
}

void StringGridTest::editorOpening() {
  GridWindow w(coefficientTable(), FeldAOptions);
  w.table.setCell(1, 1, "12");
  w.key(Qt::Key_Backspace);  // opens with all selected, so it empties the cell
  QVERIFY(w.grid->isEditing());
  QCOMPARE(w.cell(1, 1), "");
  w.key(Qt::Key_Return);

  w.table.setCell(1, 1, "12");
  w.key(Qt::Key_F2);  // caret after the text
  CellEditor* editor = w.editor();
  QVERIFY(editor != nullptr);
  QCOMPARE(editor->cursorPosition(), std::size_t{2});
  QVERIFY(!editor->hasSelectedText());
  QCOMPARE(editor->geometry(), w.grid->cellRect(1, 1));
  w.type("3");
  QCOMPARE(w.cell(1, 1), "123");
  w.key(Qt::Key_Left);  // caret keys stay in the editor
  QVERIFY(w.grid->isEditing());
  w.type("0");
  QCOMPARE(w.cell(1, 1), "1203");
  w.key(Qt::Key_Return);

  w.key(Qt::Key_Return);  // Enter opens with the text selected
  editor = w.editor();
  QCOMPARE(editor->selectedText(), "1203");
  w.type("4");
  QCOMPARE(w.cell(1, 1), "4");
}

void StringGridTest::caretBlinksHoweverTheEditorOpened_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("typed character") << "7";
  QTest::newRow("Enter") << "Enter";
  QTest::newRow("F2") << "F2";
  QTest::newRow("click on the current cell") << "click";
}

void StringGridTest::caretBlinksHoweverTheEditorOpened() {
  QFETCH(QString, how);
  QStyleHints* hints = QGuiApplication::styleHints();
  const int desktopRate = hints->cursorFlashTime();
  hints->setCursorFlashTime(100);
  GridWindow w(coefficientTable(), FeldAOptions);
  w.table.setCell(1, 1, "12,5");
  if (how == "Enter") {
    w.key(Qt::Key_Return);
  } else if (how == "F2") {
    w.key(Qt::Key_F2);
  } else if (how == "click") {
    w.click(1, 1);
  } else {
    w.type(how);
  }
  QVERIFY(w.grid->isEditing());
  QVERIFY(w.editor()->hasFocus());
  QVERIFY(gauss::testing::blinksOnScreen(w.editor(), std::chrono::milliseconds(1000)));
  hints->setCursorFlashTime(desktopRate);
}

void StringGridTest::escapeKeepsText() {
  GridWindow w(coefficientTable(), FeldAOptions);
  w.table.setCell(2, 1, "old");
  w.key(Qt::Key_Right);
  w.type("5");
  w.key(Qt::Key_Escape);
  QCOMPARE(w.cell(2, 1), "5");
  w.key(Qt::Key_Return);
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(w.cell(2, 1), "5");
  QCOMPARE(w.grid->cellEditor(), nullptr);
}

void StringGridTest::verticalKeysCloseAndMove_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QPoint>("to");
  QTest::newRow("Up") << int(Qt::Key_Up) << QPoint(2, 2);
  QTest::newRow("Down") << int(Qt::Key_Down) << QPoint(2, 4);
  QTest::newRow("PageUp") << int(Qt::Key_PageUp) << QPoint(2, 1);
  QTest::newRow("PageDown") << int(Qt::Key_PageDown) << QPoint(2, 5);
}

void StringGridTest::verticalKeysCloseAndMove() {
  QFETCH(int, key);
  QFETCH(QPoint, to);
  GridWindow w(coefficientTable(), FeldAOptions);
  w.grid->setCurrentCell(2, 3);
  w.type("9");
  QVERIFY(w.grid->isEditing());
  w.key(Qt::Key(key));
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(w.current(), to);
  QCOMPARE(w.cell(2, 3), "9");
  QCOMPARE(QApplication::focusWidget(), w.grid);
}

void StringGridTest::tabCyclesThroughBodyCells() {
  GridWindow w(coefficientTable(), FeldAOptions);
  w.grid->setCurrentCell(5, 5);
  w.key(Qt::Key_Tab);
  QCOMPARE(w.current(), QPoint(1, 1));
  w.key(Qt::Key_Backtab);
  QCOMPARE(w.current(), QPoint(5, 5));
  w.grid->setCurrentCell(5, 2);
  w.key(Qt::Key_Tab);
  QCOMPARE(w.current(), QPoint(1, 3));
  w.key(Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(w.current(), QPoint(5, 2));

  // Also from an open editor: the text stays, the editor closes, the focus stays.
  w.grid->setCurrentCell(5, 5);
  w.type("3");
  w.key(Qt::Key_Tab);
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(w.current(), QPoint(1, 1));
  QCOMPARE(w.cell(5, 5), "3");
  for (int i = 0; i < 30; ++i) {
    w.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.grid);
  }
  QCOMPARE(w.current(), QPoint(1, 2));  // 30 = 25 + 5
}

void StringGridTest::tabLeavesGridWithoutTabs() {
  GridWindow w(vectorTable("B"), FeldBOptions, {153, 250});
  QVERIFY(w.activated);
  w.type("4");
  QVERIFY(w.grid->isEditing());
  w.key(Qt::Key_Tab);
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(QApplication::focusWidget(), w.after);
  QCOMPARE(w.cell(1, 1), "4");
  QCOMPARE(w.current(), QPoint(1, 1));
}

void StringGridTest::headerNeverCurrentByKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Up") << int(Qt::Key_Up) << 0;
  QTest::newRow("Left") << int(Qt::Key_Left) << 0;
  QTest::newRow("Home") << int(Qt::Key_Home) << 0;
  QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier);
  QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 0;
  QTest::newRow("Shift+Up") << int(Qt::Key_Up) << int(Qt::ShiftModifier);
  QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier);
}

void StringGridTest::headerNeverCurrentByKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  GridWindow w(coefficientTable(), FeldAOptions);
  w.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  w.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(w.current(), QPoint(1, 1));
  QCOMPARE(w.grid->selection(), (CellRange{1, 1, 1, 1}));
}

void StringGridTest::headerNeverCurrentByMouse() {
  for (const StringGrid::Options options : {FeldAOptions, FeldXOptions}) {
    GridWindow w(coefficientTable(), options);
    w.grid->setCurrentCell(3, 3);
    w.click(0, 2);
    w.click(2, 0);
    w.click(0, 0);
    w.click(1, 0, Qt::ShiftModifier);
    QCOMPARE(w.current(), QPoint(3, 3));
    QCOMPARE(w.grid->selection(), (CellRange{3, 3, 3, 3}));
    QVERIFY(!w.grid->isEditing());
  }
  // Nor is the empty area past the last column and below the last row.
  GridWindow w(vectorTable("X"), FeldXOptions);
  w.key(Qt::Key_Down);
  QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, QPoint(2 * 65 + 10, 30));
  QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, QPoint(80, 6 * 25 + 10));
  QCOMPARE(w.current(), QPoint(1, 2));
  QCOMPARE(w.grid->posAt(QPoint(80, 6 * 25 + 10)), std::nullopt);
}

void StringGridTest::clicksOpenAndCloseEditor() {
  GridWindow w(coefficientTable(), FeldAOptions);
  w.click(2, 2);  // another cell: moves only
  QCOMPARE(w.current(), QPoint(2, 2));
  QVERIFY(!w.grid->isEditing());
  w.table.setCell(2, 2, "7");
  w.click(2, 2);  // the current cell: opens with the text selected
  QVERIFY(w.grid->isEditing());
  QCOMPARE(w.editor()->selectedText(), "7");
  w.type("8");
  w.click(0, 3);  // a header: the editor stays open and keeps the keyboard
  QVERIFY(w.grid->isEditing());
  w.type("1");
  QCOMPARE(w.cell(2, 2), "81");
  w.click(3, 4);  // another body cell: closes and moves
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(w.current(), QPoint(3, 4));
  QCOMPARE(w.cell(2, 2), "81");
}

void StringGridTest::focusAndNoFocusButton() {
  GridWindow w(coefficientTable(), FeldAOptions);
  QVERIFY(w.activated);
  w.type("6");
  QTest::mouseClick(w.noFocusButton, Qt::LeftButton);
  QVERIFY(w.grid->isEditing());
  QCOMPARE(QApplication::focusWidget(), w.grid->cellEditor());
  w.after->setFocus(Qt::MouseFocusReason);
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(w.cell(1, 1), "6");
}

void StringGridTest::keysInAnInactiveWindow() {
  // With no window manager the X server sends keys to a window that Qt does not think active;
  // they go to the widget that holds that window's focus.
  GridWindow w(coefficientTable(), FeldAOptions);
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QVERIFY(!w.window.isActiveWindow());
  w.grid->setFocus();
  QWindow* target = w.window.windowHandle();
  const auto keys = [&](const QString& text) {
    for (QChar c : text) {
      QTest::keyClick(target, char(c.unicode()));
    }
  };
  keys("7");
  QVERIFY(w.grid->isEditing());
  QCOMPARE(w.window.focusWidget(), w.grid->cellEditor());
  QTest::keyClick(target, Qt::Key_Return);
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(w.window.focusWidget(), w.grid);
  keys(".");
  QCOMPARE(w.cell(1, 1), ".");
  QTest::keyClick(target, Qt::Key_Return);
  QTest::keyClick(target, Qt::Key_Right);
  keys("8");
  QTest::keyClick(target, Qt::Key_Down);  // closes the editor by a key that also moves
  QCOMPARE(w.window.focusWidget(), w.grid);
  keys("9");
  QCOMPARE(w.cell(2, 1), "8");
  QCOMPARE(w.cell(2, 2), "9");
}

void StringGridTest::scrollBarsTakeNoFocus() {
  // Scrolling by the bar leaves the focus, an open editor and the current cell alone.
  GridWindow w(vectorTable("B", 100), FeldBOptions, {153, 250});
  QVERIFY(w.activated);
  QScrollBar* bar = w.grid->verticalScrollBar();
  QVERIFY(bar->isVisible());
  const QPoint lowerTrack(bar->width() / 2, bar->height() - 3 * bar->width());
  w.after->setFocus(Qt::MouseFocusReason);
  QTest::mouseClick(bar, Qt::LeftButton, {}, lowerTrack);
  QVERIFY(bar->value() > 0);
  QCOMPARE(QApplication::focusWidget(), w.after);

  w.grid->setFocus(Qt::MouseFocusReason);
  w.grid->setCurrentCell(1, bar->value() + 1);
  const QPoint editing = w.current();
  w.type("5");
  QVERIFY(w.grid->isEditing());
  QTest::mouseClick(bar, Qt::LeftButton, {}, lowerTrack);
  QVERIFY(w.grid->isEditing());
  QCOMPARE(QApplication::focusWidget(), w.grid->cellEditor());
  w.type("6");
  QCOMPARE(w.current(), editing);
  QCOMPARE(w.cell(editing.x(), editing.y()), "56");
}

void StringGridTest::gridWithoutEditingIgnoresTyping() {
  GridWindow w(vectorTable("X"), FeldXOptions, {153, 250});
  w.table.setCell(1, 1, "2,5");
  w.type("7.");
  w.key(Qt::Key_Return);
  w.key(Qt::Key_F2);
  w.key(Qt::Key_Backspace);
  w.click(1, 1);
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(w.grid->cellEditor(), nullptr);
  QCOMPARE(w.cell(1, 1), "2,5");
  QCOMPARE(w.current(), QPoint(1, 1));
}

void StringGridTest::shiftArrowsSelect() {
  GridWindow w(coefficientTable(), FeldAOptions);
  w.key(Qt::Key_Right, Qt::ShiftModifier);
  w.key(Qt::Key_Down, Qt::ShiftModifier);
  w.key(Qt::Key_Down, Qt::ShiftModifier);
  QCOMPARE(w.grid->selection(), (CellRange{1, 1, 2, 3}));
  QCOMPARE(w.current(), QPoint(2, 3));
  w.key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
  QCOMPARE(w.grid->selection(), (CellRange{1, 1, 5, 5}));
  w.key(Qt::Key_Left);
  QCOMPARE(w.grid->selection(), (CellRange{4, 5, 4, 5}));
}

void StringGridTest::mouseDragSelects() {
  {
    GridWindow w(coefficientTable(), FeldXOptions);
    QTest::mousePress(w.grid->viewport(), Qt::LeftButton, {}, w.centre(1, 1));
    w.dragMove(w.centre(2, 3));
    w.dragMove(w.centre(3, 4));
    QTest::mouseRelease(w.grid->viewport(), Qt::LeftButton, {}, w.centre(3, 4));
    QCOMPARE(w.grid->selection(), (CellRange{1, 1, 3, 4}));
    QCOMPARE(w.current(), QPoint(3, 4));
    w.click(2, 5, Qt::ShiftModifier);  // from the anchor [1, 1]
    QCOMPARE(w.grid->selection(), (CellRange{1, 1, 2, 5}));
    w.click(4, 2);
    QCOMPARE(w.grid->selection(), (CellRange{4, 2, 4, 2}));
  }
  {
    // A grid that edits selects by keys only.
    GridWindow w(coefficientTable(), FeldAOptions);
    QTest::mousePress(w.grid->viewport(), Qt::LeftButton, {}, w.centre(2, 2));
    w.dragMove(w.centre(3, 4));
    QTest::mouseRelease(w.grid->viewport(), Qt::LeftButton, {}, w.centre(3, 4));
    QCOMPARE(w.grid->selection(), (CellRange{2, 2, 2, 2}));
  }
}

void StringGridTest::dragPastEdgeScrolls() {
  GridWindow w(vectorTable("X", 100), FeldXOptions, {153, 250});
  QTest::mousePress(w.grid->viewport(), Qt::LeftButton, {}, w.centre(1, 2));
  w.dragMove(QPoint(80, w.grid->viewport()->height() + 20));
  QTRY_VERIFY(w.grid->currentRow() > 20);
  QTest::mouseRelease(w.grid->viewport(), Qt::LeftButton, {},
                      QPoint(80, w.grid->viewport()->height() + 20));
  const int row = w.grid->currentRow();
  QCOMPARE(w.grid->selection(), (CellRange{1, 2, 1, row}));
  QVERIFY(!w.grid->cellRect(1, row).isEmpty());  // the view followed
  QTest::qWait(200);
  QCOMPARE(w.grid->currentRow(), row);  // released: no more scrolling
}

void StringGridTest::wheelMovesOneRow() {
  GridWindow w(vectorTable("X", 100), FeldXOptions, {153, 250});
  const auto wheel = [&](int delta) {
    const QPoint p = w.centre(1, w.grid->currentRow());
    QWheelEvent e(p, w.grid->viewport()->mapToGlobal(p), {}, QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.grid->viewport(), &e);
  };
  wheel(-120);
  QCOMPARE(w.current(), QPoint(1, 2));
  for (int i = 0; i < 20; ++i) {
    wheel(-120);
  }
  QCOMPARE(w.current(), QPoint(1, 22));
  QVERIFY(!w.grid->cellRect(1, 22).isEmpty());
  wheel(60);  // half a notch does nothing yet
  QCOMPARE(w.current(), QPoint(1, 22));
  wheel(60);
  QCOMPARE(w.current(), QPoint(1, 21));
}

void StringGridTest::pasteKeepsFullStop() {
  GridWindow w(coefficientTable(), FeldAOptions);
  RecordingHandler h;
  h.attach(*w.grid);
  QApplication::clipboard()->setText("2.5");
  w.key(Qt::Key_F2);
  w.key(Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(w.cell(1, 1), "2.5");
  QVERIFY(h.seen.empty());
}

void StringGridTest::composedTextPassesHandler() {
  GridWindow w(coefficientTable(), FeldAOptions);
  RecordingHandler h;
  h.attach(*w.grid);
  w.table.setCell(1, 1, "9");
  const auto commit = [](QWidget* target, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(target, &e);
  };
  commit(w.grid, ".");  // browsing: opens the editor like a typed character
  QVERIFY(w.grid->isEditing());
  QCOMPARE(w.cell(1, 1), ",");
  commit(w.grid->cellEditor(), QString::fromUtf8("é."));
  QCOMPARE(w.cell(1, 1), QString::fromUtf8(",é,"));
  const std::vector<char32_t> expected{U'.', U'é', U'.'};
  QCOMPARE(h.seen, expected);
}

void StringGridTest::countsChangeClampsCurrent() {
  GridWindow w(coefficientTable(), FeldAOptions);
  w.grid->setCurrentCell(5, 5);
  w.type("1");
  w.table.setColCount(3);
  w.table.setRowCount(3);
  QCOMPARE(w.current(), QPoint(2, 2));
  QCOMPARE(w.grid->selection(), (CellRange{2, 2, 2, 2}));
  QVERIFY(!w.grid->isEditing());
  w.table.setColCount(6);
  w.table.setRowCount(6);
  QCOMPARE(w.cell(5, 5), "1");
  // Giving the headers up makes row 0 and column 0 ordinary cells.
  w.table.setColCount(1);
  w.table.setRowCount(1);
  QCOMPARE(w.current(), QPoint(0, 0));
  w.table.setColCount(2);
  w.table.setRowCount(2);
  w.grid->setCurrentCell(0, 0);
  QCOMPARE(w.current(), QPoint(0, 0));
  w.type("5");
  QCOMPARE(w.cell(0, 0), "5");
}

void StringGridTest::scrollBarsOnlyWhenNeeded_data() {
  QTest::addColumn<int>("cols");
  QTest::addColumn<int>("rows");
  QTest::addColumn<bool>("feldA");
  QTest::addColumn<bool>("horizontal");
  QTest::addColumn<bool>("vertical");
  // FeldA is 361 x 250 with a 2-pixel frame; a cell with its grid line is 65 x 25.
  QTest::newRow("FeldA N=3") << 4 << 4 << true << false << false;
  QTest::newRow("FeldA N=5") << 6 << 6 << true << true << false;
  QTest::newRow("FeldA N=10") << 11 << 11 << true << true << true;
  QTest::newRow("FeldX N=5") << 2 << 6 << false << false << false;
  QTest::newRow("FeldX N=10") << 2 << 11 << false << false << true;
  QTest::newRow("FeldX 4 columns") << 4 << 11 << false << false << true;
}

void StringGridTest::scrollBarsOnlyWhenNeeded() {
  QFETCH(int, cols);
  QFETCH(int, rows);
  QFETCH(bool, feldA);
  QFETCH(bool, horizontal);
  QFETCH(bool, vertical);
  GridWindow w(TextTable(cols, rows), feldA ? FeldAOptions : FeldXOptions,
               feldA ? QSize(361, 250) : QSize(153, 250));
  QCOMPARE(w.grid->horizontalScrollBar()->isVisible(), horizontal);
  QCOMPARE(w.grid->verticalScrollBar()->isVisible(), vertical);
  // The ranges count cells, and the last cell can be scrolled into full view.
  w.key(Qt::Key_End, Qt::ControlModifier);
  const QRect last = w.grid->cellRect(cols - 1, rows - 1);
  QVERIFY(!last.isEmpty());
  if (feldA || cols <= 2) {
    QVERIFY(w.grid->viewport()->rect().contains(last));
  }
}

void StringGridTest::paintsHeaderBodyAndCurrent() {
  GridWindow w(coefficientTable(), FeldXOptions);
  w.grid->setCurrentCell(2, 2);
  const QImage image = w.grid->viewport()->grab().toImage();
  const QPalette& pal = w.grid->palette();
  const auto pixel = [&](int col, int row) {
    // Right of centre, away from text at the top left and from the edges.
    const QRect r = w.grid->cellRect(col, row);
    return image.pixelColor(r.right() - 6, r.bottom() - 6);
  };
  QCOMPARE(pixel(0, 0), pal.color(QPalette::Button));
  QCOMPARE(pixel(3, 0), pal.color(QPalette::Button));
  QCOMPARE(pixel(0, 4), pal.color(QPalette::Button));
  QCOMPARE(pixel(1, 1), pal.color(QPalette::Base));
  QCOMPARE(pixel(2, 2), pal.color(QPalette::Highlight));
  // A header label is drawn inside its cell, near the top left.
  const QRect label = w.grid->cellRect(0, 3);
  bool inked = false;
  for (int y = label.top() + 2; y < label.top() + 20; ++y) {
    for (int x = label.left() + 2; x < label.left() + 20; ++x) {
      inked = inked || image.pixelColor(x, y) != pal.color(QPalette::Button);
    }
  }
  QVERIFY(inked);
}

void StringGridTest::focusRectangleWhereTheFocusIs() {
  // FeldX and FeldB side by side, in their tab order: the current cell of each is highlighted,
  // and the one of the grid with the focus also carries the focus rectangle.
  TextTable x = vectorTable("X");
  TextTable b = vectorTable("B");
  QWidget window;
  auto* gridX = new StringGrid(x, FeldXOptions, &window);
  gridX->setGeometry(0, 0, 153, 250);
  auto* gridB = new StringGrid(b, FeldBOptions, &window);
  gridB->setGeometry(200, 0, 153, 250);
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  gridB->setFocus(Qt::MouseFocusReason);
  gridB->setCurrentCell(1, 3);

  const QColor highlight = gridB->palette().color(QPalette::Highlight);
  const QColor dots(highlight.red() ^ 0xff, highlight.green() ^ 0xff, highlight.blue() ^ 0xff);
  struct Ink {
    int edgeDots = 0;
    int edgeOther = 0;  // neither highlight nor dots
    bool filled = true;
  };
  const auto inkOfCurrent = [&](StringGrid* g) {
    const QImage image = g->viewport()->grab().toImage();
    const QRect r = g->cellRect(g->currentColumn(), g->currentRow());
    Ink ink;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x0 = r.left(); x0 <= r.right(); ++x0) {
        const QColor c = image.pixelColor(x0, y);
        const bool edge = y == r.top() || y == r.bottom() || x0 == r.left() || x0 == r.right();
        if (edge) {
          ink.edgeDots += c == dots ? 1 : 0;
          ink.edgeOther += c != dots && c != highlight ? 1 : 0;
        } else {
          ink.filled = ink.filled && c == highlight;
        }
      }
    }
    return ink;
  };
  // A dotted frame: every other pixel of the 64 x 24 cell's edge.
  const int edgePixels = 2 * 64 + 2 * 24 - 4;
  Ink focused = inkOfCurrent(gridB);
  Ink other = inkOfCurrent(gridX);
  QVERIFY(focused.filled && other.filled);
  QVERIFY2(focused.edgeDots >= edgePixels / 2 - 2, qPrintable(QString::number(focused.edgeDots)));
  QCOMPARE(focused.edgeOther, 0);
  QCOMPARE(other.edgeDots, 0);
  QCOMPARE(other.edgeOther, 0);

  QTest::keyClick(gridB, Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), gridX);
  focused = inkOfCurrent(gridX);
  other = inkOfCurrent(gridB);
  QVERIFY(focused.edgeDots >= edgePixels / 2 - 2);
  QCOMPARE(other.edgeDots, 0);

  // An open editor covers the cell; closed again, the cell shows the frame again.
  gridB->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(gridB, Qt::Key_F2);
  QVERIFY(gridB->isEditing());
  QCOMPARE(inkOfCurrent(gridX).edgeDots, 0);
  QTest::keyClick(gridB->cellEditor(), Qt::Key_Return);
  QVERIFY(inkOfCurrent(gridB).edgeDots >= edgePixels / 2 - 2);
}

void StringGridTest::editorDrawsTextOnTheCellsPixels_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("selected");  // opened by Enter (all selected) or by F2 (caret at end)
  QTest::newRow("12,5 F2") << "12,5" << false;
  QTest::newRow("12,5 Enter") << "12,5" << true;
  QTest::newRow("Ägypten F2") << QString::fromUtf8("Ägypten") << false;
  QTest::newRow("-0,3|j Enter") << "-0,3|j" << true;
}

void StringGridTest::editorDrawsTextOnTheCellsPixels() {
  // Opening or closing the editor must not move the text: left of the caret, the open editor
  // shows the cell's pixels exactly, selected text on the current cell's highlight, unselected
  // text on the body colour of a cell that is not current.
  QFETCH(QString, text);
  QFETCH(bool, selected);
  GridWindow w(coefficientTable(), FeldAOptions);
  QVERIFY(w.activated);
  w.table.setCell(2, 3, text.toStdString());
  if (selected) {
    w.grid->setCurrentCell(2, 3);
  }
  const QImage browsing = w.grid->viewport()->grab().toImage();
  w.grid->setCurrentCell(2, 3);
  w.key(selected ? Qt::Key_Return : Qt::Key_F2);
  QVERIFY(w.grid->isEditing());
  QCOMPARE(w.editor()->selectedText().empty(), !selected);
  const QImage editing = w.grid->viewport()->grab().toImage();

  const QRect cell = w.grid->cellRect(2, 3);
  const QRect caret = w.editor()->cursorRect().translated(cell.topLeft());
  QVERIFY(!caret.isEmpty());
  const QColor ground = w.grid->palette().color(selected ? QPalette::Highlight : QPalette::Base);
  // The selection covers the text only; around it the editor is the body colour.
  const int left = selected ? cell.left() + gauss::CellTextMargin : cell.left() + 1;
  const int top = selected ? caret.top() : cell.top() + 1;
  const int bottom = selected ? caret.bottom() : cell.bottom() - 1;
  int ink = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x < caret.left(); ++x) {
      QCOMPARE(editing.pixelColor(x, y), browsing.pixelColor(x, y));
      ink += browsing.pixelColor(x, y) != ground ? 1 : 0;
    }
  }
  QVERIFY(ink > 10);  // the glyphs themselves were compared, not only the ground
}

void StringGridTest::hugeCellEditsAtOnce() {
  // 50 MB in one cell: opening, typing, moving and painting cost what a short text costs (no
  // layout of the whole text), and the cell keeps every byte at every keystroke.
  GridWindow w(vectorTable("B"), FeldBOptions, {153, 250});
  std::string huge;
  huge.reserve(50'000'010);
  while (huge.size() < 50'000'000) {
    huge += "1234567,89\t\xC3\xA4";  // a tab, as pasted from a spreadsheet field, and an umlaut
  }
  w.table.setCell(1, 2, huge);
  QVERIFY(!w.grid->viewport()->grab().isNull());

  w.grid->setCurrentCell(1, 2);
  w.key(Qt::Key_F2);
  QVERIFY(w.grid->isEditing());
  CellEditor* editor = w.editor();
  QCOMPARE(editor->cursorPosition(), huge.size());
  QVERIFY(editor->firstShownPosition() > huge.size() - 1000);  // the end is in view
  w.type("7");
  QCOMPARE(w.table.cell(1, 2).size(), huge.size() + 1);
  QVERIFY(w.table.cell(1, 2) == huge + "7");
  w.key(Qt::Key_Backspace);
  w.key(Qt::Key_Left);  // over the umlaut: two bytes, one character
  QCOMPARE(editor->cursorPosition(), huge.size() - 2);
  w.key(Qt::Key_Home);
  QCOMPARE(editor->firstShownPosition(), std::size_t{0});
  w.type("x");
  QVERIFY(w.table.cell(1, 2) == "x" + huge);
  w.key(Qt::Key_Delete);
  QVERIFY(w.table.cell(1, 2) == "x" + huge.substr(1));
  w.key(Qt::Key_Z, Qt::ControlModifier);
  w.key(Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(w.table.cell(1, 2) == huge);
  QVERIFY(!editor->grab().isNull());
  w.key(Qt::Key_Return);
  QVERIFY(!w.grid->isEditing());

  // Enter opens with everything selected; typing replaces the 50 MB.
  w.key(Qt::Key_Return);
  QCOMPARE(w.editor()->selectedText().size(), huge.size());
  w.type("5");
  QCOMPARE(w.cell(1, 2), "5");
}

void StringGridTest::hugeBlockPastedIntoAnOpenEditor() {
  // Ctrl+V of a spreadsheet's block in an open editor pastes it from the editor's cell, as with
  // the editor closed, instead of putting the whole block, tabs and line breaks included, into
  // the one cell (a block of 2000 x 2000 numbers "1,5", 11.6 MB, pasted in steps).
  GridWindow w(coefficientTable(), FeldAOptions);
  QString block;
  block.reserve(11'700'000);
  for (int r = 0; r < 2000; ++r) {
    for (int c = 0; c < 2000; ++c) {
      block += QStringLiteral("1,5");
      block += c + 1 < 2000 ? QLatin1Char('\t') : QLatin1Char('\n');
    }
  }
  QApplication::clipboard()->setText(block);
  w.type("9");
  QVERIFY(w.grid->isEditing());
  w.key(Qt::Key_V, Qt::ControlModifier);
  QVERIFY(!w.grid->isEditing());
  QCOMPARE(w.cell(1, 1), "1,5");
  QCOMPARE(w.cell(2, 1), "1,5");
  QCOMPARE(w.cell(2000, 2000), "1,5");
  QCOMPARE(w.cell(2001, 1), "");
  QCOMPARE(w.cell(1, 2001), "");
  QVERIFY(!w.grid->viewport()->grab().isNull());
  // The grid browses at the editor's cell: typing opens the editor there again.
  w.type("0");
  QCOMPARE(w.cell(1, 1), "0");
}

void StringGridTest::hugeTable_data() {
  QTest::addColumn<int>("cols");
  QTest::addColumn<bool>("byKeys");
  QTest::newRow("2 columns, setCurrentCell") << 2 << false;
  QTest::newRow("2147483647 columns, Ctrl+End") << int(MaxCount) << true;
}

void StringGridTest::hugeTable() {
  QFETCH(int, cols);
  QFETCH(bool, byKeys);
  TextTable table(cols, MaxCount, "X");
  table.writeRowLabels(MaxCount - 1);
  table.writeColumnLabels(cols - 1);
  const int last = MaxCount - 1;
  table.setCell(cols - 1, last, "end");
  GridWindow w(std::move(table), cols == 2 ? FeldXOptions : FeldAOptions,
               cols == 2 ? QSize(153, 250) : QSize(361, 250));
  QVERIFY(!w.grid->grab().isNull());
  // Scrolled to the end, the rows that fit whole below the header end with the last one.
  const int fullRows = (w.grid->viewport()->height() - 25) / 25;
  QCOMPARE(w.grid->verticalScrollBar()->maximum(), last - fullRows);
  if (byKeys) {
    w.key(Qt::Key_End, Qt::ControlModifier);
  } else {
    w.grid->setCurrentCell(cols - 1, last);
  }
  QCOMPARE(w.current(), QPoint(cols - 1, last));
  QCOMPARE(w.grid->verticalScrollBar()->value(), w.grid->verticalScrollBar()->maximum());
  const QRect r = w.grid->cellRect(cols - 1, last);
  QVERIFY(w.grid->viewport()->rect().contains(r));
  QVERIFY(!w.grid->cellRect(0, last).isEmpty());  // its label, in the header column
  QCOMPARE(w.grid->cellText(0, last), "X2147483646");
  QCOMPARE(w.grid->posAt(r.center()), (StringGrid::Cell{cols - 1, last}));
  const QImage image = w.grid->viewport()->grab().toImage();
  QCOMPARE(image.pixelColor(r.right() - 6, r.bottom() - 6),
           w.grid->palette().color(QPalette::Highlight));
  w.key(Qt::Key_Down);  // at the end already
  QCOMPARE(w.current(), QPoint(cols - 1, last));
  w.key(Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(w.current(), QPoint(1, 1));
  QCOMPARE(w.grid->verticalScrollBar()->value(), 0);
}

QTEST_MAIN(StringGridTest)
#include "string_grid_test.moc"
