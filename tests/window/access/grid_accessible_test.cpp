// The grids as assistive technology sees them, offscreen: Qt's accessibility interfaces
// queried directly. Offscreen Qt has no active accessibility, and QAccessible drops every
// event then (an update handler included), so the events are checked through AT-SPI by the
// end-to-end test.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <limits>
#include <utility>

#include "tests/window/grid_fixture.h"
#include "tests/window/modal_watcher.h"
#include "window/access/grid_accessible.h"
#include "window/controls/speed_button.h"
#include "window/controls/spin_edit.h"
#include "window/controls/string_grid.h"
#include "window/main/main_window.h"

using namespace gauss;
using gauss::testing::coefficientTable;
using gauss::testing::GridWindow;
using gauss::testing::MaxCount;
using gauss::testing::UnexpectedModals;
using gauss::testing::vectorTable;

class GridAccessibleTest : public QObject {
  Q_OBJECT

 private:
  UnexpectedModals modals;

  static QString name(QAccessibleInterface* iface) {
    return iface != nullptr ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
  }
 private slots:
  // A dialog that nothing expected fails the test instead of blocking it.
  void init() { modals.start(); }
  void cleanup() { QVERIFY(modals.noneSeen()); }

  void aTableOfBodyCellsWithHeaders() {
    TextTable t = coefficientTable();
    t.setCell(3, 2, "1,5");
    GridWindow w(std::move(t), {.editing = true, .tabs = true});
    QAccessibleInterface* iface = w.iface();
    QCOMPARE(iface->role(), QAccessible::Table);
    QAccessibleTableInterface* table = w.tableIface();
    QVERIFY(table != nullptr);
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(table->columnCount(), 5);

    // Row 1, column 2 of the body is cell [3, 2]: "Zeile 2, Spalte 3".
    QAccessibleInterface* cell = table->cellAt(1, 2);
    QVERIFY(cell != nullptr);
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(name(cell), QStringLiteral("1,5"));
    QAccessibleTableCellInterface* position = cell->tableCellInterface();
    QCOMPARE(position->rowIndex(), 1);
    QCOMPARE(position->columnIndex(), 2);
    QCOMPARE(position->table(), iface);
    QCOMPARE(cell->parent(), iface);
    QCOMPARE(position->rowHeaderCells().size(), 1);
    QCOMPARE(position->rowHeaderCells()[0]->role(), QAccessible::RowHeader);
    QCOMPARE(name(position->rowHeaderCells()[0]), QStringLiteral("2"));
    QCOMPARE(position->columnHeaderCells()[0]->role(), QAccessible::ColumnHeader);
    QCOMPARE(name(position->columnHeaderCells()[0]), QStringLiteral("3"));
    QCOMPARE(table->rowDescription(1), QStringLiteral("2"));
    QCOMPARE(table->columnDescription(2), QStringLiteral("3"));
    // Outside the counts a cell that does not exist, never nullptr: Qt's AT-SPI bridge calls
    // through what cellAt returns ...
    for (const auto& [row, column] : {std::pair{5, 0}, {0, -1}, {7, 0}, {0, 5}}) {
      QAccessibleInterface* none = table->cellAt(row, column);
      QVERIFY(none != nullptr);
      QVERIFY(none->state().invalid);
      // ... and whose cell interface answers without pointing anywhere.
      QAccessibleTableCellInterface* standIn = none->tableCellInterface();
      QVERIFY(standIn != nullptr);
      QVERIFY(!standIn->isSelected());
      QCOMPARE(standIn->rowIndex(), -1);
      QCOMPARE(standIn->columnIndex(), -1);
      QVERIFY(standIn->rowHeaderCells().isEmpty());
      QVERIFY(standIn->columnHeaderCells().isEmpty());
      QCOMPARE(name(none), QString());
      QCOMPARE(iface->indexOfChild(none), -1);
    }

    // Children run row by row over the whole grid, headers included; asked twice, a cell is
    // the same interface.
    QCOMPARE(iface->childCount(), 36);
    QCOMPARE(iface->child(2 * 6 + 3), cell);
    QCOMPARE(iface->indexOfChild(cell), 2 * 6 + 3);
    QCOMPARE(iface->child(3)->role(), QAccessible::ColumnHeader);
    QVERIFY(iface->child(36) == nullptr);
    QCOMPARE(iface->childAt(w.grid->viewport()->mapToGlobal(w.grid->cellRect(3, 2).center()).x(),
                            w.grid->viewport()->mapToGlobal(w.grid->cellRect(3, 2).center()).y()),
             cell);
  }

  void theLargestTableIsAskedForCellsOnly() {
    TextTable t = vectorTable("X", MaxCount - 1);
    t.setCell(1, MaxCount - 1, "-2");
    GridWindow w(std::move(t), {.horizontalScrollBar = false});
    QAccessibleTableInterface* table = w.tableIface();
    QCOMPARE(table->rowCount(), MaxCount - 1);
    QCOMPARE(table->columnCount(), 1);
    // 2 x 2147483647 cells: the children are the cells in view, the far cells have no index
    // and are reached through cellAt(), with their headers and positions exact.
    QCOMPARE(w.iface()->childCount(), 2 * 10);
    QAccessibleInterface* last = table->cellAt(MaxCount - 2, 0);
    QCOMPARE(name(last), QStringLiteral("-2"));
    QCOMPARE(name(last->tableCellInterface()->rowHeaderCells()[0]), QStringLiteral("X2147483646"));
    QCOMPARE(last->tableCellInterface()->rowIndex(), MaxCount - 2);
    QCOMPARE(w.iface()->indexOfChild(last), -1);
    QVERIFY(last->state().offscreen);

    // The cache stays bounded, and the ids of dropped cells are released.
    const QAccessible::Id first = QAccessible::uniqueId(table->cellAt(0, 0));
    for (int row = 1; row <= 5000; ++row) {
      QVERIFY(table->cellAt(row * 1000, 0) != nullptr);
    }
    auto* grid = static_cast<GridAccessible*>(w.iface());
    QVERIFY(grid->cachedCellCount() <= GridAccessible::CellCacheSize);
    QVERIFY(QAccessible::accessibleInterface(first) == nullptr);
  }

  // FeldA for 2000 equations holds 4,004,001 cells; its children are the cells in view and the
  // current cell, so that a reader's walk over the window costs what the view shows.
  void aLargeTableHasTheCellsInViewAsChildren() {
    TextTable t(2001, 2001);
    t.writeColumnLabels(2000);
    t.writeRowLabels(2000);
    t.setCell(2000, 2000, "7");
    GridWindow w(std::move(t), {.editing = true, .tabs = true});
    QAccessibleInterface* iface = w.iface();
    QAccessibleTableInterface* table = w.tableIface();
    QCOMPARE(table->rowCount(), 2000);
    QCOMPARE(table->columnCount(), 2000);
    const int inView = iface->childCount();
    QVERIFY2(inView > 0 && inView < 100, qPrintable(QString::number(inView)));
    for (int i = 0; i < inView; ++i) {
      QAccessibleInterface* cell = iface->child(i);
      QVERIFY(cell != nullptr && !cell->state().offscreen);
      QCOMPARE(iface->indexOfChild(cell), i);
    }
    // The empty corner names nothing and is no header; an empty body cell is "leer".
    QCOMPARE(iface->child(0)->role(), QAccessible::Cell);
    QCOMPARE(name(iface->child(0)), QString());
    QCOMPARE(name(table->cellAt(0, 0)), QStringLiteral("leer"));

    // The last cell, current and then scrolled out of view, is the one child beyond the view,
    // with its coordinates and headers exact.
    w.grid->setCurrentCell(2000, 2000);
    w.grid->verticalScrollBar()->setValue(0);
    w.grid->horizontalScrollBar()->setValue(0);
    QAccessibleInterface* last = table->cellAt(1999, 1999);
    QVERIFY(last->state().offscreen);
    QCOMPARE(iface->childCount(), inView + 1);
    QCOMPARE(iface->child(inView), last);
    QCOMPARE(iface->indexOfChild(last), inView);
    QCOMPARE(iface->focusChild(), last);
    QCOMPARE(name(last), QStringLiteral("7"));
    QCOMPARE(last->tableCellInterface()->rowIndex(), 1999);
    QCOMPARE(last->tableCellInterface()->columnIndex(), 1999);
    QCOMPARE(name(last->tableCellInterface()->rowHeaderCells()[0]), QStringLiteral("2000"));
    QCOMPARE(name(last->tableCellInterface()->columnHeaderCells()[0]), QStringLiteral("2000"));
    QCOMPARE(iface->indexOfChild(table->cellAt(1000, 1000)), -1);
  }

  // FeldX's header row is never written: its cells are no column headers.
  void emptyHeaderCellsAreNoHeaders() {
    GridWindow w(vectorTable("X", 3), {.horizontalScrollBar = false});
    QAccessibleInterface* cell = w.tableIface()->cellAt(0, 0);
    QVERIFY(cell->tableCellInterface()->columnHeaderCells().isEmpty());
    QCOMPARE(name(cell->tableCellInterface()->rowHeaderCells()[0]), QStringLiteral("X1"));
    QCOMPARE(w.iface()->child(1)->role(), QAccessible::Cell);       // [1, 0]
    QCOMPARE(w.iface()->child(2)->role(), QAccessible::RowHeader);  // [0, 1], "X1"
  }

  void aHeaderAskedOfTheLeastRecentlyUsedCellKeepsThatCell() {
    GridWindow w(vectorTable("X", 10000), {.horizontalScrollBar = false});
    QAccessibleTableInterface* table = w.tableIface();
    QAccessibleInterface* oldest = table->cellAt(0, 0);
    const QAccessible::Id oldestId = QAccessible::uniqueId(oldest);
    for (int row = 1; row < static_cast<int>(GridAccessible::CellCacheSize); ++row) {
      QVERIFY(table->cellAt(row, 0) != nullptr);
    }
    // A reader that holds the cell by its id asks for its header.
    const QList<QAccessibleInterface*> header = oldest->tableCellInterface()->rowHeaderCells();
    QCOMPARE(QAccessible::accessibleInterface(oldestId), oldest);
    QCOMPARE(header.size(), 1);
    QCOMPARE(name(header[0]), QStringLiteral("X1"));
    QCOMPARE(name(oldest->tableCellInterface()->rowHeaderCells()[0]), QStringLiteral("X1"));
  }

  void formerHeaderCellsAreBodyCellsOnceTheHeadersAreGivenUp() {
    TextTable t = coefficientTable();
    t.setCell(0, 0, "z");
    GridWindow w(std::move(t), {.editing = true, .tabs = true});
    QAccessibleInterface* iface = w.iface();
    QAccessibleInterface* corner = iface->child(0);
    QAccessibleInterface* label = iface->child(1 * 6 + 0);  // [0, 1], "1"
    QCOMPARE(corner->role(), QAccessible::ColumnHeader);
    QCOMPARE(label->role(), QAccessible::RowHeader);
    QVERIFY(label->tableCellInterface() == nullptr);

    // N <= 0 gives both headers up for good; N = 1 then makes a 2 x 2 table of body cells.
    w.table.setColCount(1);
    w.table.setRowCount(1);
    w.table.setColCount(2);
    w.table.setRowCount(2);
    QAccessibleTableInterface* table = w.tableIface();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(iface->childCount(), 4);
    const struct {
      int row, column;
      QString text;
      int child;
    } cells[] = {{0, 0, "z", 0}, {1, 0, "1", 2}, {0, 1, "1", 1}, {1, 1, "leer", 3}};
    for (const auto& c : cells) {
      QAccessibleInterface* cell = table->cellAt(c.row, c.column);
      QCOMPARE(cell->role(), QAccessible::Cell);
      QCOMPARE(name(cell), c.text);
      QCOMPARE(iface->child(c.child), cell);
      QCOMPARE(iface->indexOfChild(cell), c.child);
      QAccessibleTableCellInterface* position = cell->tableCellInterface();
      QVERIFY(position != nullptr);
      QCOMPARE(position->rowIndex(), c.row);
      QCOMPARE(position->columnIndex(), c.column);
      QVERIFY(position->rowHeaderCells().isEmpty());
      QVERIFY(position->columnHeaderCells().isEmpty());
    }
    // The corner asked for as a header before is the same cell, now a body cell.
    QCOMPARE(table->cellAt(0, 0), corner);
    QCOMPARE(table->rowDescription(1), QString());
    QCOMPARE(cellPositionText(*w.grid, 0, 1), QStringLiteral("Zeile 2, Spalte 1"));
    QVERIFY(table->cellAt(2, 0)->state().invalid);
  }

  void theCurrentCellIsTheFocusedChild() {
    GridWindow w(coefficientTable(), {.editing = true, .tabs = true});
    QVERIFY(w.activated);
    QAccessibleTableInterface* table = w.tableIface();
    QCOMPARE(w.iface()->focusChild(), table->cellAt(0, 0));
    QVERIFY(table->cellAt(0, 0)->state().focused);

    QTest::keyClick(w.grid, Qt::Key_Right);
    QAccessibleInterface* moved = table->cellAt(0, 1);
    QCOMPARE(w.iface()->focusChild(), moved);
    QVERIFY(!table->cellAt(0, 0)->state().focused);
    QVERIFY(moved->state().selected);

    // Typing opens the editor: editable text, the cell's one child, named by its position.
    QTest::keyClicks(w.grid, QStringLiteral("7"));
    QVERIFY(w.grid->isEditing());
    QAccessibleInterface* editor = w.iface()->focusChild();
    QCOMPARE(editor->role(), QAccessible::EditableText);
    QCOMPARE(editor->text(QAccessible::Name), QStringLiteral("Zeile 1, Spalte 2"));
    QCOMPARE(moved->childCount(), 1);
    QCOMPARE(moved->child(0), editor);
    // The cell's text follows every keystroke.
    QCOMPARE(name(moved), QStringLiteral("7"));
    // Closing the editor gives the focus back to the cell.
    QTest::keyClick(editor->object() != nullptr ? static_cast<QWidget*>(editor->object()) : w.grid,
                    Qt::Key_Return);
    QVERIFY(!w.grid->isEditing());
    QCOMPARE(w.iface()->focusChild(), moved);
    QCOMPARE(moved->childCount(), 0);
  }

  void aHugeCellIsNamedByTheStartOfItsText() {
    TextTable t(3, 3);
    // 50 MB of digits, and a text of two-byte characters cut between the bytes of one.
    t.setCell(1, 1, std::string(50'000'000, '7'));
    std::string umlauts;
    for (int i = 0; i < 600; ++i) {
      umlauts += "\xc3\xa4";
    }
    t.setCell(2, 1, "x" + umlauts);
    GridWindow w(std::move(t), {.editing = true});
    QAccessibleTableInterface* table = w.tableIface();
    QCOMPARE(name(table->cellAt(0, 0)), QString(1024, QLatin1Char('7')));
    QCOMPARE(name(table->cellAt(0, 1)), QStringLiteral("x") + QString(511, QChar(0xe4)));
    QCOMPARE(w.table.cell(1, 1).size(), 50'000'000U);
  }

  void changesOfTextsAndCounts() {
    GridWindow w(coefficientTable(), {.editing = true, .tabs = true});
    QAccessibleTableInterface* table = w.tableIface();
    QAccessibleInterface* far = table->cellAt(4, 4);  // [5, 5]
    // A command writes a block; the cells asked for before read the new texts.
    {
      const TextTable::Batch batch(w.table);
      for (int c = 1; c <= 5; ++c) {
        for (int r = 1; r <= 5; ++r) {
          w.table.setCell(c, r, "1");
        }
      }
    }
    QCOMPARE(name(far), QStringLiteral("1"));

    // Shrinking: the counts follow, cells outside them are dropped.
    const QAccessible::Id farId = QAccessible::uniqueId(far);
    w.table.setColCount(3);
    w.table.setRowCount(3);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 2);
    QVERIFY(QAccessible::accessibleInterface(farId) == nullptr);
    QCOMPARE(w.iface()->childCount(), 9);
    // Growing again shows the kept texts in new interfaces.
    w.table.setColCount(6);
    w.table.setRowCount(6);
    QCOMPARE(name(table->cellAt(4, 4)), QStringLiteral("1"));
  }

  // A column counts as selected when the selection spans it and every body row, a row when it
  // spans it and every body column; the keys make the selection as the user does.
  void wholeRowsAndColumnsOfTheSelection() {
    using Keys = QList<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
    const struct {
      const char* name;
      bool vector;   // FeldX's shape, one body column, instead of FeldA's
      int col, row;  // where the selection starts
      Keys keys;
      QList<int> rows, columns;
    } cases[] = {
        {"FeldA rows 2 and 3",
         false,
         1,
         2,
         {{Qt::Key_Down, shift}, {Qt::Key_End, shift}},
         {1, 2},
         {}},
        {"FeldA columns 4 and 5",
         false,
         4,
         1,
         {{Qt::Key_Right, shift}, {Qt::Key_End, shiftCtrl}},
         {},
         {3, 4}},
        {"FeldA whole body",
         false,
         1,
         1,
         {{Qt::Key_End, shiftCtrl}},
         {0, 1, 2, 3, 4},
         {0, 1, 2, 3, 4}},
        {"FeldA block inside",
         false,
         2,
         2,
         {{Qt::Key_Right, shift}, {Qt::Key_Down, shift}},
         {},
         {}},
        {"FeldX one cell", true, 1, 3, {}, {2}, {}},
        {"FeldX whole column", true, 1, 1, {{Qt::Key_End, shiftCtrl}}, {0, 1, 2, 3, 4}, {0}},
    };
    for (const auto& c : cases) {
      GridWindow w(c.vector ? vectorTable("X") : coefficientTable(),
                   c.vector ? StringGrid::Options{.horizontalScrollBar = false}
                            : StringGrid::Options{.editing = true, .tabs = true});
      w.grid->setCurrentCell(c.col, c.row);
      for (const auto& [key, modifiers] : c.keys) {
        QTest::keyClick(w.grid, key, modifiers);
      }
      QAccessibleTableInterface* table = w.tableIface();
      QVERIFY2(table->selectedRows() == c.rows, c.name);
      QVERIFY2(table->selectedColumns() == c.columns, c.name);
      QVERIFY2(table->selectedRowCount() == c.rows.size(), c.name);
      QVERIFY2(table->selectedColumnCount() == c.columns.size(), c.name);
      for (int i = -1; i <= 5; ++i) {
        QVERIFY2(table->isRowSelected(i) == c.rows.contains(i), c.name);
        QVERIFY2(table->isColumnSelected(i) == c.columns.contains(i), c.name);
      }
    }
  }

  void theMainWindowsControlsHaveGermanNamesAndRoles() {
    TGauss window([] { return QStringLiteral(","); });
    window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto iface = [&](const char* objectName) {
      QWidget* w = window.findChild<QWidget*>(QString::fromLatin1(objectName));
      return QAccessible::queryAccessibleInterface(w);
    };
    const struct {
      const char* object;
      QString name;
      QAccessible::Role role;
    } expected[] = {
        {"FeldA", QStringLiteral("Koeffizienten A"), QAccessible::Table},
        {"FeldX", QStringLiteral("Lösung x"), QAccessible::Table},
        {"FeldB", QStringLiteral("rechte Seite b"), QAccessible::Table},
        {"SpinEditN", QStringLiteral("Anzahl der Gleichungen"), QAccessible::SpinBox},
        {"Rechne", QStringLiteral("löse das Gleichungssystem"), QAccessible::Button},
        {"Beispiel", QStringLiteral("Beispiel"), QAccessible::Button},
        {"LabelMal", QStringLiteral("mal"), QAccessible::StaticText},
        {"Label1", QStringLiteral("gleich"), QAccessible::StaticText},
        {"Label2", QStringLiteral("Anzahl der Gleichungen"), QAccessible::StaticText},
    };
    for (const auto& e : expected) {
      QCOMPARE(name(iface(e.object)), e.name);
      QCOMPARE(iface(e.object)->role(), e.role);
    }
    QCOMPARE(iface("Beispiel")->text(QAccessible::Description), QStringLiteral("Standardaufgabe"));

    // Both buttons press through their action; Rechne leaves the focus where it was.
    QAccessibleActionInterface* beispiel = iface("Beispiel")->actionInterface();
    QVERIFY(beispiel->actionNames().contains(QAccessibleActionInterface::pressAction()));
    beispiel->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(window.core().n(), 3);
    QWidget* focused = QApplication::focusWidget();
    iface("Rechne")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(window.core().FeldX.cell(1, 3), std::string("1"));
    QCOMPARE(QApplication::focusWidget(), focused);
    QAccessibleTableInterface* x = iface("FeldX")->tableInterface();
    QCOMPARE(name(x->cellAt(0, 0)), QStringLiteral("3"));
    QCOMPARE(name(x->cellAt(1, 0)), QStringLiteral("-2"));
    QCOMPARE(name(x->cellAt(2, 0)), QStringLiteral("1"));
  }
};

QTEST_MAIN(GridAccessibleTest)
#include "grid_accessible_test.moc"
