// The cell editor's text without a widget: UTF-8 offsets against the UTF-16 units Qt counts, and
// which edits make one step of undo.
#include <QtTest>
#include <cstddef>
#include <string>

#include "window/controls/cell_editor_text.h"

using gauss::CellEditorText;

// Checks free functions that turn byte offsets into UTF-16 units and find the number around a
// byte, then the edit history of a text. Qt Test runs a slot once for each row of the slot with
// the same name plus _data, and the values are fetched by column name. The history tests build
// their own CellEditorText, so they share no state, but inside one test the steps depend on their
// order: an undo or redo starts from what the calls before it left.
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
  // The cut comes first because the other two checks start from it: units are counted in the text
  // before the cut, then turned back into bytes, which must land on the cut again. Byte 7 of "a€😀"
  // cuts to 4, the text before it has 2 units, and 2 units lead back to byte 4.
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

  // What a double click selects: the number the clicked character belongs to.
  void numberAt_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("first");  // -1: no number
    // One past the number's last byte, so 12,5 at the start of a text runs from 0 to 4.
    QTest::addColumn<int>("last");
    QTest::newRow("12,5 on the 1") << QByteArray("12,5") << 0 << 0 << 4;
    QTest::newRow("12,5 on the comma") << QByteArray("12,5") << 2 << 0 << 4;
    QTest::newRow("12,5 on the 5") << QByteArray("12,5") << 3 << 0 << 4;
    QTest::newRow("-12,5E-3 on the exponent") << QByteArray("x -12,5E-3 y") << 9 << 2 << 10;
    QTest::newRow("-12,5E-3 on the sign") << QByteArray("x -12,5E-3 y") << 2 << 2 << 10;
    QTest::newRow("1.5 with a full stop") << QByteArray("1.5") << 1 << 0 << 3;
    QTest::newRow("+,5") << QByteArray("+,5") << 0 << 0 << 3;
    QTest::newRow("7, ends with its separator") << QByteArray("7, x") << 1 << 0 << 2;
    QTest::newRow("1E without exponent digits") << QByteArray("1Ex") << 0 << 0 << 1;
    QTest::newRow("1E on the E") << QByteArray("1Ex") << 1 << -1 << -1;
    QTest::newRow("1-2 on the 1") << QByteArray("1-2") << 0 << 0 << 1;
    // A sign right after a digit starts a new number, so 1-2 is read as 1 and -2.
    QTest::newRow("1-2 on the minus") << QByteArray("1-2") << 1 << 1 << 3;
    // A number holds one separator: 12,5 ends at byte 4, and the second comma opens ,3.
    QTest::newRow("12,5,3 on the second comma") << QByteArray("12,5,3") << 4 << 4 << 6;
    QTest::newRow("blank") << QByteArray("1 2") << 1 << -1 << -1;
    QTest::newRow("letter") << QByteArray("abc") << 1 << -1 << -1;
    QTest::newRow("lone sign") << QByteArray("a - b") << 2 << -1 << -1;
    QTest::newRow("lone separator") << QByteArray("a , b") << 2 << -1 << -1;
    QTest::newRow("past the end") << QByteArray("12") << 2 << -1 << -1;
    QTest::newRow("after an umlaut") << QByteArray("ä3,5") << 2 << 2 << 5;
  }
  void numberAt() {
    QFETCH(QByteArray, text);
    QFETCH(int, at);
    QFETCH(int, first);
    QFETCH(int, last);
    const auto number =
        gauss::numberAt(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                        static_cast<std::size_t>(at));
    // The marker -1 is sorted out while still an int; cast to std::size_t it would become a huge
    // offset.
    if (first < 0) {
      QVERIFY(!number);
    } else {
      QVERIFY(number);
      QCOMPARE(number->first, static_cast<std::size_t>(first));
      QCOMPARE(number->second, static_cast<std::size_t>(last));
    }
  }

  // A number of 50 MB digits is not read whole for a double click.
  void numberAtLooksNearby() {
    const std::string digits(50'000'000, '7');
    const auto number = gauss::numberAt(digits, 25'000'000);
    QVERIFY(number);
    // The search stops NumberReachBytes away on either side, so the result is a slice of the
    // digits and not the number's real ends.
    QCOMPARE(number->first, 25'000'000 - gauss::NumberReachBytes);
    QCOMPARE(number->second, 25'000'000 + gauss::NumberReachBytes);
  }

  void typingAtTheCaretIsOneStep() {
    CellEditorText t;
    t.load("1");
    QVERIFY(!t.isUndoAvailable());  // loading is no edit
    for (const char* c : {"2", "3", "4"}) {
      // The cursor must end up behind the inserted character, since the next pass inserts there;
      // these adjoining inserts merge into one step.
      QVERIFY(t.replace(t.cursor(), t.cursor(), c, true));
    }
    // Typed elsewhere: a step of its own.
    t.moveCursor(0, false);
    QVERIFY(t.replace(0, 0, "0", true));
    QCOMPARE(t.text(), "01234");
    QVERIFY(t.undo());
    QCOMPARE(t.text(), "1234");
    // Undo also puts the cursor back where it stood before the step, here 0 and not the end.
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
    // A position past the end is held to the length of the text, 1.
    t.moveCursor(99, false);
    QCOMPARE(t.cursor(), std::size_t{1});
  }
};

QTEST_APPLESS_MAIN(CellEditorTextTest)
#include "cell_editor_text_test.moc"
