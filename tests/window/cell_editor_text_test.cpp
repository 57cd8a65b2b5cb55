// The cell editor's text without a widget: UTF-8 offsets against the UTF-16 units Qt counts, and
// which edits make one step of undo.
#include <QtTest>
#include <cstddef>
#include <string>

#include "window/cell_editor_text.h"

using gauss::CellEditorText;

class CellEditorTextTest : public QObject {
  Q_OBJECT

 private slots:
  // "a€😀": 1 + 3 + 4 bytes, 1 + 1 + 2 UTF-16 units.
  void offsets_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("bytes");  // a byte offset, maybe inside a character
    QTest::addColumn<int>("start");  // the start of the character it falls in
    QTest::addColumn<int>("units");  // UTF-16 units before that start
    QTest::newRow("ASCII") << QByteArray("12,5") << 3 << 3 << 3;
    QTest::newRow("inside the euro sign") << QByteArray("a€😀") << 2 << 1 << 1;
    QTest::newRow("after the euro sign") << QByteArray("a€😀") << 4 << 4 << 2;
    QTest::newRow("inside the emoji") << QByteArray("a€😀") << 7 << 4 << 2;
    QTest::newRow("end, emoji counts two") << QByteArray("a€😀") << 8 << 8 << 4;
    QTest::newRow("past the end") << QByteArray("ab") << 9 << 2 << 2;
  }
  void offsets() {
    QFETCH(QByteArray, text);
    QFETCH(int, bytes);
    QFETCH(int, start);
    QFETCH(int, units);
    const std::string_view s(text.constData(), static_cast<std::size_t>(text.size()));
    const std::size_t cut = gauss::cutAtCharacter(s, static_cast<std::size_t>(bytes));
    QCOMPARE(cut, static_cast<std::size_t>(start));
    QCOMPARE(gauss::unitsOf(s.substr(0, cut)), static_cast<std::size_t>(units));
    QCOMPARE(gauss::bytesOfUnits(s, static_cast<std::size_t>(units)), cut);
  }

  void typingAtTheCaretIsOneStep() {
    CellEditorText t;
    t.load("1");
    QVERIFY(!t.isUndoAvailable());  // loading is no edit
    for (const char* c : {"2", "3", "4"}) {
      QVERIFY(t.replace(t.cursor(), t.cursor(), c, true));
    }
    // Typed elsewhere: a step of its own.
    t.moveCursor(0, false);
    QVERIFY(t.replace(0, 0, "0", true));
    QCOMPARE(t.text(), "01234");
    QVERIFY(t.undo());
    QCOMPARE(t.text(), "1234");
    QCOMPARE(t.cursor(), std::size_t{0});
    QVERIFY(t.undo());
    QCOMPARE(t.text(), "1");
    QVERIFY(!t.undo());
    QVERIFY(t.redo());
    QCOMPARE(t.text(), "1234");
    QCOMPARE(t.cursor(), std::size_t{4});
  }

  void undoGivesTheSelectionBack() {
    CellEditorText t;
    t.load("12,5");
    t.select(1, 3);
    QCOMPARE(t.selectedText(), "2,");
    QVERIFY(t.replace(t.selectionStart(), t.selectionEnd(), "7", true));
    QCOMPARE(t.text(), "175");
    QVERIFY(!t.hasSelection());
    // A no-op is no step.
    QVERIFY(!t.replace(2, 2, "", false));
    QVERIFY(t.undo());
    QCOMPARE(t.text(), "12,5");
    QCOMPARE(t.anchor(), std::size_t{1});
    QCOMPARE(t.cursor(), std::size_t{3});
    // A new edit drops what could be redone; a load drops everything.
    QVERIFY(t.redo());
    QVERIFY(t.replace(0, 1, "", false));
    QVERIFY(!t.isRedoAvailable());
    t.load("x");
    QVERIFY(!t.isUndoAvailable());
    QCOMPARE(t.cursor(), std::size_t{1});
    t.moveCursor(99, false);
    QCOMPARE(t.cursor(), std::size_t{1});
  }
};

QTEST_APPLESS_MAIN(CellEditorTextTest)
#include "cell_editor_text_test.moc"
