// Boundary questions of assistive technology (the unit before, at or after an offset), as every
// text interface of ours answers them: each answer comes at once, also at and past the end of
// the text, where Qt's own search for a word or sentence boundary never ends.
#include <QtTest>

#include "window/access/accessible_text.h"

using namespace gauss;

Q_DECLARE_METATYPE(gauss::TextSide)

namespace {

TextSource over(const QString& text, int cursor = 0) {
  return {static_cast<int>(text.size()), cursor,
          [text](int start, int end) { return text.mid(start, end - start); }};
}

}  // namespace

class AccessibleTextTest : public QObject {
  Q_OBJECT

 private slots:
  void unitsAroundAnOffset_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextSide>("side");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const auto row = [](const char* name, const char* text, TextSide side,
                        QAccessible::TextBoundaryType boundary, int offset, const char* expected,
                        int start, int end) {
      QTest::newRow(name) << QString::fromUtf8(text) << side << static_cast<int>(boundary) << offset
                          << QString::fromUtf8(expected) << start << end;
    };
    using enum TextSide;
    // The selector's "2000" with the caret after it: every boundary at the end answers.
    row("2000 line at 4", "2000", At, QAccessible::LineBoundary, 4, "2000", 0, 4);
    row("2000 word at 4", "2000", At, QAccessible::WordBoundary, 4, "2000", 0, 4);
    row("2000 sentence at 4", "2000", At, QAccessible::SentenceBoundary, 4, "2000", 0, 4);
    row("2000 paragraph at 4", "2000", At, QAccessible::ParagraphBoundary, 4, "2000", 0, 4);
    row("2000 whole at 4", "2000", At, QAccessible::NoBoundary, 4, "2000", 0, 4);
    row("2000 char at 4", "2000", At, QAccessible::CharBoundary, 4, "", 4, 4);
    row("2000 line after 4", "2000", After, QAccessible::LineBoundary, 4, "", -1, -1);
    row("2000 sentence after 4", "2000", After, QAccessible::SentenceBoundary, 4, "", -1, -1);
    row("2000 word before 4", "2000", Before, QAccessible::WordBoundary, 4, "", -1, -1);
    row("2000 char before 4", "2000", Before, QAccessible::CharBoundary, 4, "0", 3, 4);
    row("2000 line at 5", "2000", At, QAccessible::LineBoundary, 5, "", -1, -1);
    row("2000 line at -1 (the end)", "2000", At, QAccessible::LineBoundary, -1, "2000", 0, 4);
    row("empty line at 0", "", At, QAccessible::LineBoundary, 0, "", -1, -1);
    // Words reach to the next word's start, as a reader steps through them.
    row("ab cd word at 3", "ab cd", At, QAccessible::WordBoundary, 3, "cd", 3, 5);
    row("ab cd word at 2", "ab cd", At, QAccessible::WordBoundary, 2, "ab ", 0, 3);
    row("ab cd word before 3", "ab cd", Before, QAccessible::WordBoundary, 3, "ab ", 0, 3);
    row("ab cd word after 0", "ab cd", After, QAccessible::WordBoundary, 0, "cd", 3, 5);
    row("ab cd word after 3", "ab cd", After, QAccessible::WordBoundary, 3, "", -1, -1);
    // A character outside the basic plane is two units and one character.
    row("emoji char at 1", "a😀b", At, QAccessible::CharBoundary, 1, "😀", 1, 3);
    row("emoji char at 2", "a😀b", At, QAccessible::CharBoundary, 2, "😀", 1, 3);
    row("emoji char after 1", "a😀b", After, QAccessible::CharBoundary, 1, "b", 3, 4);
    // Lines end after their line feed.
    row("two lines at 0", "1\n2", At, QAccessible::LineBoundary, 0, "1\n", 0, 2);
    row("two lines after 0", "1\n2", After, QAccessible::LineBoundary, 0, "2", 2, 3);
    row("two lines before 3", "1\n2", Before, QAccessible::LineBoundary, 3, "1\n", 0, 2);
  }
  void unitsAroundAnOffset() {
    QFETCH(QString, text);
    QFETCH(TextSide, side);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    int start = 0;
    int end = 0;
    const QString got =
        textAtBoundary(over(text), side, offset,
                       static_cast<QAccessible::TextBoundaryType>(boundary), &start, &end);
    QTEST(got, "expected");
    QTEST(start, "start");
    QTEST(end, "end");
  }

  void theCursorStandsForOffsetMinusTwo() {
    int start = 0;
    int end = 0;
    QCOMPARE(
        textAtBoundary(over("ab cd", 4), TextSide::At, -2, QAccessible::WordBoundary, &start, &end),
        QStringLiteral("cd"));
  }

  // A 50 MB line of digits: only a bounded piece around the offset is read.
  void aHugeTextIsReadAroundTheOffsetOnly() {
    constexpr int Length = 50'000'000;
    int widest = 0;
    const TextSource huge{Length, Length, [&widest](int start, int end) {
                            widest = std::max(widest, end - start);
                            return QString(end - start, QLatin1Char('1'));
                          }};
    for (const auto boundary :
         {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
          QAccessible::LineBoundary, QAccessible::NoBoundary}) {
      for (const int offset : {0, Length / 2, Length}) {
        for (const TextSide side : {TextSide::Before, TextSide::At, TextSide::After}) {
          int start = 0;
          int end = 0;
          const QString got = textAtBoundary(huge, side, offset, boundary, &start, &end);
          QVERIFY(got.size() <= 2 * BoundaryReach + 1);
          QCOMPARE(got.size(), std::max(0, end - start));
        }
      }
    }
    QVERIFY(widest <= 2 * BoundaryReach + 1);
  }
};

QTEST_APPLESS_MAIN(AccessibleTextTest)
#include "accessible_text_test.moc"
