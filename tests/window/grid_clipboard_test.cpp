// Blocks through the clipboard in the main window's grids, offscreen: Ctrl+C copies the
// selection as tab- and newline-separated text, Ctrl+V pastes such a block from the current
// cell on in FeldA and FeldB, and the context menu offers the same.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "tests/window/grid_fixture.h"
#include "window/cell_editor.h"
#include "window/main_window.h"
#include "window/speed_button.h"
#include "window/string_grid.h"

using namespace gauss;
using gauss::testing::cellCentre;
using gauss::testing::press;

namespace {

QClipboard* clipboard() {
  return QGuiApplication::clipboard();
}

}  // namespace

class GridClipboardTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

 private:
  QString cell(const char* name, int col, int row) {
    return QString::fromStdString(table(name).cell(col, row));
  }
  // Browsing with [col, row] current and the keyboard focus (a click on the current cell
  // would open its editor).
  void focusCell(const char* name, int col, int row) {
    grid(name)->setFocus(Qt::OtherFocusReason);
    grid(name)->setCurrentCell(col, row);
    QVERIFY(grid(name)->hasFocus());
    QVERIFY(!grid(name)->isEditing());
  }
  void solveExample() {
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Beispiel")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<SpeedButton*>(QStringLiteral("Rechne")), Qt::LeftButton);
    QCOMPARE(cell("FeldX", 1, 1), QStringLiteral("3"));
  }
  // Opens the grid's context menu over cell [col, row] and returns it (it pops up without a
  // nested event loop).
  QMenu* contextMenu(const char* name, int col, int row) {
    StringGrid* g = grid(name);
    // A closed menu is deleted later; it must not be found instead of the new one.
    qDeleteAll(g->findChildren<QMenu*>(QStringLiteral("GridContextMenu")));
    const QPoint pos = cellCentre(col, row);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, g->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(g->viewport(), &event);
    return g->findChild<QMenu*>(QStringLiteral("GridContextMenu"));
  }

 private slots:
  void init() {
    open();
    QVERIFY(grid("FeldA")->hasFocus());
  }
  void cleanup() { close(); }

  void copyGivesTheSelectionAsTabsAndNewlines() {
    solveExample();
    // The solution pastes into a spreadsheet as a column.
    clickCell("FeldX", 1, 1);
    clickCell("FeldX", 1, 3, Qt::ShiftModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard()->text(), QStringLiteral("3\n-2\n1"));
    QCOMPARE(clipboard()->mimeData()->data(QStringLiteral("text/plain")), QByteArray("3\n-2\n1"));

    // Nothing selected: the current cell alone, its text as it stands.
    clickCell("FeldA", 2, 1);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard()->text(), cell("FeldA", 2, 1));

    // A rectangle selected by Shift+arrows in FeldA, row by row.
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard()->text(), cell("FeldA", 2, 1) + '\t' + cell("FeldA", 3, 1) + '\n' +
                                      cell("FeldA", 2, 2) + '\t' + cell("FeldA", 3, 2));
  }

  // Both flavours byte for byte: the plain text, and the HTML table that a spreadsheet pastes
  // as numbers without an import dialog; empty cells are empty texts in both.
  void copyOffersPlainTextAndAnHtmlTable_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("extend");  // Shift+Right and Shift+Down presses
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("html");
    const QByteArray head = R"(<html><head><meta charset="utf-8"></head><body><table>)";
    const QByteArray tail = "</table></body></html>";
    QTest::newRow("two cells of a row")
        << QPoint(1, 1) << QPoint(1, 0) << QByteArray("0,5\t<ä>")
        << head + "<tr><td>0,5</td><td>&lt;\xC3\xA4&gt;</td></tr>" + tail;
    QTest::newRow("a column ending in an empty cell")
        << QPoint(1, 1) << QPoint(0, 2) << QByteArray("0,5\n-1\n\n")
        << head + "<tr><td>0,5</td></tr><tr><td>-1</td></tr><tr><td></td></tr>" + tail;
    QTest::newRow("one empty cell")
        << QPoint(3, 3) << QPoint(0, 0) << QByteArray() << head + "<tr><td></td></tr>" + tail;
  }
  void copyOffersPlainTextAndAnHtmlTable() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, extend);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, html);
    TextTable& t = window->core().FeldA;
    t.setCell(1, 1, "0,5");
    t.setCell(2, 1, "<ä>");
    t.setCell(1, 2, "-1");
    focusCell("FeldA", from.x(), from.y());
    for (int i = 0; i < extend.x(); ++i) {
      press(Qt::Key_Right, Qt::ShiftModifier);
    }
    for (int i = 0; i < extend.y(); ++i) {
      press(Qt::Key_Down, Qt::ShiftModifier);
    }
    press(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = clipboard()->mimeData();
    QVERIFY(data != nullptr);
    QVERIFY(data->hasText());
    QCOMPARE(data->data(QStringLiteral("text/plain")), plain);
    QCOMPARE(data->data(QStringLiteral("text/html")), html);
  }

  void pasteWritesTheBlockFromTheCurrentCell_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QPoint>("at");  // [col, row] made current first
    QTest::addColumn<QString>("text");
    // "col,row=text"; every body cell held "o" before, so "o" marks a cell left alone.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("block at an offset, CRLF")
        << "FeldA" << QPoint(2, 3) << "1\t2\r\n3\t4\r\n"
        << QStringList{"2,3=1", "3,3=2", "2,4=3", "3,4=4", "4,3=o", "2,5=o", "1,3=o", "2,2=o"};
    QTest::newRow("ragged rows, LF")
        << "FeldA" << QPoint(1, 1) << "1\t2\t3\n4\n5\t6"
        << QStringList{"1,1=1", "2,1=2", "3,1=3", "1,2=4", "2,2=o", "1,3=5", "2,3=6", "3,3=o"};
    QTest::newRow("trailing newline adds no row") << "FeldB" << QPoint(1, 2) << "7\n8\n"
                                                  << QStringList{"1,2=7", "1,3=8", "1,4=o"};
    QTest::newRow("single value fills the current cell only")
        << "FeldB" << QPoint(1, 4) << "2,5" << QStringList{"1,4=2,5", "1,5=o", "1,3=o"};
    QTest::newRow("empty cells are written empty")
        << "FeldA" << QPoint(1, 1) << "\tx" << QStringList{"1,1=", "2,1=x", "3,1=o"};
    // Pasted text does not pass FeldAKeyPress: its full stop stays.
    QTest::newRow("full stop kept")
        << "FeldA" << QPoint(4, 4) << "2.5\t-1.25" << QStringList{"4,4=2.5", "5,4=-1.25"};
  }
  void pasteWritesTheBlockFromTheCurrentCell() {
    QFETCH(QString, grid);
    QFETCH(QPoint, at);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const QByteArray name = grid.toLatin1();
    TextTable& t = name == "FeldA" ? window->core().FeldA : window->core().FeldB;
    for (int c = 1; c < t.colCount(); ++c) {
      for (int r = 1; r < t.rowCount(); ++r) {
        t.setCell(c, r, "o");
      }
    }
    focusCell(name, at.x(), at.y());
    clipboard()->setText(text);
    press(Qt::Key_V, Qt::ControlModifier);
    QVERIFY(!this->grid(name)->isEditing());
    for (const QString& e : expected) {
      const qsizetype eq = e.indexOf('=');
      const QStringList address = e.left(eq).split(',');
      QCOMPARE(cell(name, address[0].toInt(), address[1].toInt()), e.mid(eq + 1));
    }
    QCOMPARE(window->core().n(), 5);
  }

  void pasteBeyondTheCurrentSizeShowsWhenNGrows() {
    clickCell("FeldA", 5, 5);
    clipboard()->setText(QStringLiteral("1\t2\n3\t4"));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 5, 5), QStringLiteral("1"));
    QCOMPARE(cell("FeldA", 6, 6), QStringLiteral("4"));
    // N and the counts stay; the store keeps the rest.
    QCOMPARE(window->core().n(), 5);
    QCOMPARE(table("FeldA").colCount(), 6);
    QVERIFY(!table("FeldA").isBodyCell(6, 6));
    window->core().SpinEditN.setText("6");
    QVERIFY(table("FeldA").isBodyCell(6, 6));
    QCOMPARE(grid("FeldA")->cellText(6, 6), QStringLiteral("4"));
  }

  // A click on the current cell opens its editor, so a user's Ctrl+V of a spreadsheet block
  // often meets an open editor: a text with a tab or a line break is pasted as a block from
  // the editor's cell, as with the editor closed, by the key and by the editor's menu alike;
  // any other text goes into the editor.
  void inAnOpenEditorABlockIsPastedAsABlock_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<QStringList>("expected");  // "col,row=text"
    QTest::addColumn<bool>("editing");          // afterwards
    QTest::newRow("tab") << "1\t2" << false << QStringList{"2,2=1", "3,2=2"} << false;
    QTest::newRow("LF") << "1\n2" << false << QStringList{"2,2=1", "2,3=2"} << false;
    QTest::newRow("CR") << "1\r2" << false << QStringList{"2,2=1", "2,3=2"} << false;
    QTest::newRow("trailing CRLF") << "7\r\n" << false << QStringList{"2,2=7", "2,3=o"} << false;
    QTest::newRow("by the editor's menu")
        << "1\t2" << true << QStringList{"2,2=1", "3,2=2"} << false;
    QTest::newRow("one cell's text") << "12,5" << false << QStringList{"2,2=12,5", "3,2=o"} << true;
    QTest::newRow("one cell's text by the menu")
        << "-3" << true << QStringList{"2,2=-3", "3,2=o"} << true;
  }
  void inAnOpenEditorABlockIsPastedAsABlock() {
    QFETCH(QString, text);
    QFETCH(bool, byMenu);
    QFETCH(QStringList, expected);
    QFETCH(bool, editing);
    TextTable& t = window->core().FeldA;
    for (int c = 1; c < t.colCount(); ++c) {
      for (int r = 1; r < t.rowCount(); ++r) {
        t.setCell(c, r, "o");
      }
    }
    focusCell("FeldA", 2, 2);
    press(Qt::Key_Return);
    QVERIFY(grid("FeldA")->isEditing());
    clipboard()->setText(text);
    if (byMenu) {
      CellEditor* editor = grid("FeldA")->findChild<CellEditor*>();
      QVERIFY(editor != nullptr);
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                              editor->mapToGlobal(QPoint(4, 4)));
      QApplication::sendEvent(editor, &event);
      auto* menu = editor->findChild<QMenu*>(QStringLiteral("CellEditorMenu"));
      QVERIFY(menu != nullptr);
      QAction* paste = nullptr;
      for (QAction* action : menu->actions()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Paste)) {
          paste = action;
        }
      }
      QVERIFY(paste != nullptr);
      paste->trigger();
      menu->close();
    } else {
      press(Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(grid("FeldA")->isEditing(), editing);
    for (const QString& e : expected) {
      const qsizetype eq = e.indexOf('=');
      const QStringList address = e.left(eq).split(',');
      QCOMPARE(cell("FeldA", address[0].toInt(), address[1].toInt()), e.mid(eq + 1));
    }
    QCOMPARE(grid("FeldA")->currentColumn(), 2);
    QCOMPARE(grid("FeldA")->currentRow(), 2);
    QVERIFY(grid("FeldA")->hasFocus() || grid("FeldA")->isAncestorOf(QApplication::focusWidget()));
  }

  void feldXTakesNoPaste() {
    solveExample();
    clickCell("FeldX", 1, 2);
    clipboard()->setText(QStringLiteral("9\n9"));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell("FeldX", 1, 2), QStringLiteral("-2"));
    QCOMPARE(cell("FeldX", 1, 3), QStringLiteral("1"));
    QMenu* menu = contextMenu("FeldX", 1, 2);
    QVERIFY(menu != nullptr);
    QVERIFY(menu->actions()[1]->isSeparator());
    QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Kopieren"));
    QCOMPARE(menu->actions()[0]->shortcut(), QKeySequence(QKeySequence::Copy));
    // Opened by the mouse, no entry is chosen.
    QCOMPARE(menu->activeAction(), nullptr);
    menu->close();
  }

  void aClipboardWithoutTextChangesNothing() {
    window->core().FeldA.setCell(1, 1, "x");
    auto* data = new QMimeData;
    data->setImageData(QImage(4, 4, QImage::Format_RGB32));
    clipboard()->setMimeData(data);
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 1, 1), QStringLiteral("x"));
    clipboard()->clear();
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 1, 1), QStringLiteral("x"));
    QVERIFY(!grid("FeldA")->isEditing());
  }

  void contextMenuCopiesAndPastes() {
    focusCell("FeldB", 1, 1);
    clipboard()->setText(QStringLiteral("4\n5"));
    QMenu* menu = contextMenu("FeldB", 1, 1);
    QVERIFY(menu != nullptr);
    // The grid's own entries; the window's (undo, files) follow after a separator.
    QVERIFY(menu->actions()[3]->isSeparator());
    // Named without their keys, which stand in the shortcut column (and the accelerator a
    // screen reader reads).
    const std::tuple<const char*, QKeySequence> entries[] = {
        {"Ausschneiden", QKeySequence::Cut},
        {"Kopieren", QKeySequence::Copy},
        {"Einfügen", QKeySequence::Paste},
        {"", {}},
        {"Rückgängig", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Wiederholen", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"", {}},
        {"Rechenweg …", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"", {}},
        {"Öffnen …", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Speichern", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Speichern unter …", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    };
    for (int i = 0; i < static_cast<int>(std::size(entries)); ++i) {
      const auto& [name, key] = entries[i];
      QAction* entry = menu->actions()[i];
      QCOMPARE(entry->text(), QString::fromUtf8(name));
      QCOMPARE(entry->shortcut(), key);
      if (!entry->isSeparator()) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(menu)->child(i);
        QCOMPARE(item->text(QAccessible::Name), QString::fromUtf8(name));
        QCOMPARE(item->text(QAccessible::Accelerator), key.toString());
      }
    }
    QVERIFY(menu->actions()[2]->isEnabled());
    menu->actions()[2]->trigger();
    menu->close();
    QCOMPARE(cell("FeldB", 1, 1), QStringLiteral("4"));
    QCOMPARE(cell("FeldB", 1, 2), QStringLiteral("5"));

    clipboard()->clear();
    menu = contextMenu("FeldB", 1, 2);
    QVERIFY(!menu->actions()[2]->isEnabled());
    menu->actions()[1]->trigger();
    menu->close();
    QCOMPARE(clipboard()->text(), QStringLiteral("4"));

    // The cut, which needs no clipboard text: the current cell [1, 2] copied and emptied.
    focusCell("FeldB", 1, 2);
    menu = contextMenu("FeldB", 1, 2);
    QVERIFY(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    menu->close();
    QCOMPARE(clipboard()->text(), QStringLiteral("5"));
    QCOMPARE(cell("FeldB", 1, 2), QString());
    QCOMPARE(cell("FeldB", 1, 1), QStringLiteral("4"));
  }

  void contextMenuByKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("editing");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false;
    QTest::newRow("Shift+F10 editing") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Menu editing") << int(Qt::Key_Menu) << int(Qt::NoModifier) << true;
  }
  void contextMenuByKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, editing);
    StringGrid* g = grid("FeldB");
    focusCell("FeldB", 1, 3);
    clipboard()->setText(QStringLiteral("6"));
    if (editing) {
      gauss::testing::type(QStringLiteral("7"));
      QVERIFY(g->isEditing());
    }
    qDeleteAll(g->findChildren<QMenu*>(QStringLiteral("GridContextMenu")));
    press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // From an open editor too it is the table's menu for the edited cell, not the editor's.
    auto* menu = g->findChild<QMenu*>(QStringLiteral("GridContextMenu"));
    QVERIFY(menu != nullptr);
    QVERIFY(menu->isVisible());
    // Just below the current cell, not wherever the mouse pointer happens to be (the screen's
    // edge may push it to the left).
    QCOMPARE(menu->pos().y(), g->viewport()->mapToGlobal(g->cellRect(1, 3).bottomLeft()).y());
    // The grid's own entries; the window's (undo, files) follow after a separator.
    QVERIFY(menu->actions()[3]->isSeparator());
    if (editing) {
      // Cut and paste wait for the editor to close: the first enabled entry, "Kopieren", is
      // chosen, and Escape closes the menu with the editor still open.
      QCOMPARE(menu->activeAction(), menu->actions()[1]);
      press(Qt::Key_Escape);
      QTRY_VERIFY(!menu->isVisible());
      QVERIFY(g->isEditing());
      g->finishEditing();
      QCOMPARE(cell("FeldB", 1, 3), QStringLiteral("7"));
      return;
    }
    QVERIFY(menu->actions()[2]->isEnabled());
    // The first entry is chosen already, so that a screen reader reads it; Down twice and Enter
    // choose "Einfügen".
    QCOMPARE(menu->activeAction(), menu->actions()[0]);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(cell("FeldB", 1, 3), QStringLiteral("6"));
    QVERIFY(g->hasFocus());
    QVERIFY(!g->isEditing());
  }

  void noCutOrPasteInTheMenuWhileACellIsEdited() {
    clipboard()->setText(QStringLiteral("1\t2"));
    window->core().FeldA.setCell(3, 3, "keep");
    press(Qt::Key_Return);
    QVERIFY(grid("FeldA")->isEditing());
    QMenu* menu = contextMenu("FeldA", 3, 3);
    QVERIFY(menu != nullptr);
    // The grid's own entries; the window's (undo, files) follow after a separator.
    QVERIFY(menu->actions()[3]->isSeparator());
    QVERIFY(!menu->actions()[0]->isEnabled());
    QVERIFY(!menu->actions()[2]->isEnabled());
    menu->close();
    QVERIFY(grid("FeldA")->isEditing());
    QCOMPARE(cell("FeldA", 2, 1), QString());
    QCOMPARE(cell("FeldA", 3, 3), QStringLiteral("keep"));
  }

  // Ctrl+X copies the selection exactly as Ctrl+C does, then empties its cells; the header
  // cells and the cells around it keep their texts.
  void cutCopiesTheSelectionAndEmptiesIt() {
    TextTable& t = window->core().FeldA;
    t.setCell(1, 1, "0,5");
    t.setCell(2, 1, "<ä>");
    t.setCell(1, 2, "-1");
    t.setCell(3, 1, "o");
    t.setCell(1, 3, "o");
    const QString headers =
        cell("FeldA", 1, 0) + cell("FeldA", 2, 0) + cell("FeldA", 0, 1) + cell("FeldA", 0, 2);
    focusCell("FeldA", 1, 1);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    const QByteArray plain = clipboard()->mimeData()->data(QStringLiteral("text/plain"));
    const QByteArray html = clipboard()->mimeData()->data(QStringLiteral("text/html"));
    QCOMPARE(plain, QByteArray("0,5\t<\xC3\xA4>\n-1\t"));
    clipboard()->clear();

    press(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(clipboard()->mimeData()->data(QStringLiteral("text/plain")), plain);
    QCOMPARE(clipboard()->mimeData()->data(QStringLiteral("text/html")), html);
    for (const auto& [c, r] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) {
      QCOMPARE(cell("FeldA", c, r), QString());
    }
    QCOMPARE(cell("FeldA", 3, 1), QStringLiteral("o"));
    QCOMPARE(cell("FeldA", 1, 3), QStringLiteral("o"));
    QCOMPARE(cell("FeldA", 1, 0) + cell("FeldA", 2, 0) + cell("FeldA", 0, 1) + cell("FeldA", 0, 2),
             headers);
    QVERIFY(!headers.isEmpty());
    QVERIFY(!grid("FeldA")->isEditing());
    // The selection stays, as in a spreadsheet.
    QCOMPARE(grid("FeldA")->selection(), (CellRange{1, 1, 2, 2}));
  }

  // In an open editor Ctrl+X is the editor's: its selected text goes to the clipboard and out
  // of the cell, inside the editor's own step.
  void inAnOpenEditorCtrlXCutsTheEditorsText() {
    window->core().FeldA.setCell(2, 2, "12");
    window->core().FeldA.setCell(3, 2, "o");
    focusCell("FeldA", 2, 2);
    press(Qt::Key_Return);  // opens the editor with its text selected
    QVERIFY(grid("FeldA")->isEditing());
    press(Qt::Key_X, Qt::ControlModifier);
    QVERIFY(grid("FeldA")->isEditing());
    QCOMPARE(clipboard()->text(), QStringLiteral("12"));
    QCOMPARE(cell("FeldA", 2, 2), QString());
    QCOMPARE(cell("FeldA", 3, 2), QStringLiteral("o"));
    press(Qt::Key_Return);
    QCOMPARE(window->core().history.undoName(), std::optional<std::string>("Eingabe"));
  }

  void feldXIsNotCut() {
    solveExample();
    clickCell("FeldX", 1, 1);
    clickCell("FeldX", 1, 3, Qt::ShiftModifier);
    clipboard()->setText(QStringLiteral("before"));
    press(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(cell("FeldX", 1, 1), QStringLiteral("3"));
    QCOMPARE(cell("FeldX", 1, 2), QStringLiteral("-2"));
    QCOMPARE(cell("FeldX", 1, 3), QStringLiteral("1"));
    QCOMPARE(clipboard()->text(), QStringLiteral("before"));
    QVERIFY(!window->core().history.undoName() ||
            *window->core().history.undoName() != "Ausschneiden");
  }

  // Measured, not asserted: the time shows in the test log.
  void pasteOfAMillionCells() {
    QString text;
    text.reserve(8 * 1000 * 1000);
    for (int r = 0; r < 1000; ++r) {
      for (int c = 0; c < 1000; ++c) {
        if (c != 0) {
          text += '\t';
        }
        text += QString::number(r % 10) + ',' + QString::number(c % 10);
      }
      text += QStringLiteral("\r\n");
    }
    clipboard()->setText(text);
    QElapsedTimer timer;
    timer.start();
    press(Qt::Key_V, Qt::ControlModifier);
    const qint64 pasted = timer.elapsed();
    QApplication::processEvents();  // the one repaint
    qInfo("Ctrl+V of 1000 x 1000 cells: %lld ms, with the repaint %lld ms", pasted,
          timer.elapsed());
    QCOMPARE(cell("FeldA", 1000, 1000), QStringLiteral("9,9"));
    QCOMPARE(cell("FeldA", 1001, 1000), QString());
    QCOMPARE(window->core().n(), 5);
  }
};

QTEST_MAIN(GridClipboardTest)
#include "grid_clipboard_test.moc"
