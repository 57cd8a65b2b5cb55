#include "solving/document/cell_block.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace gauss {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct SplitCase {
  const char* name;
  const char* text;
  Rows rows;
};

class SplitBlock : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitBlock, RowsAndCells) {
  EXPECT_EQ(splitBlock(GetParam().text), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    LineBreaks, SplitBlock,
    testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"LoneNewline", "\n", {}},
                    SplitCase{"SingleValue", "2,5", {{"2,5"}}},
                    SplitCase{"TrailingLf", "1\t2\n3\t4\n", {{"1", "2"}, {"3", "4"}}},
                    SplitCase{"Crlf", "1\t2\r\n3\t4\r\n", {{"1", "2"}, {"3", "4"}}},
                    SplitCase{"NoTrailingBreak", "1\n2", {{"1"}, {"2"}}},
                    // Only one trailing break is a terminator; a second one is an empty row.
                    SplitCase{"TwoTrailingBreaks", "1\n\n", {{"1"}, {""}}},
                    SplitCase{"Ragged", "1\t2\t3\n4\n5\t6", {{"1", "2", "3"}, {"4"}, {"5", "6"}}},
                    SplitCase{"EmptyCellsKept", "\t\n\tx", {{"", ""}, {"", "x"}}},
                    SplitCase{"BlanksKept", " 1 \t 2", {{" 1 ", " 2"}}},
                    // Older spreadsheets end their lines in a CR alone.
                    SplitCase{"CrAlone", "1\r2\r3\r4", {{"1"}, {"2"}, {"3"}, {"4"}}},
                    SplitCase{"TrailingCr", "1\t2\r3\t4\r", {{"1", "2"}, {"3", "4"}}},
                    SplitCase{"LoneCr", "\r", {}},
                    SplitCase{"CrInsideARow", "a\rb\tc", {{"a"}, {"b", "c"}}},
                    SplitCase{"CrBeforeCrlf", "1\r\r\n2", {{"1"}, {""}, {"2"}}},
                    SplitCase{"LfThenCr", "1\n\r2", {{"1"}, {""}, {"2"}}},
                    SplitCase{"MixedBreaks", "1\r\n2\n3\r4", {{"1"}, {"2"}, {"3"}, {"4"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Fields in double quotes, as spreadsheets write a cell holding a tab, a line break or a
// quote; and texts that only look quoted, which stand as they are.
INSTANTIATE_TEST_SUITE_P(
    Quotes, SplitBlock,
    testing::Values(SplitCase{"SpreadsheetRow",
                              "\"a\tb\"\t\"line1\nline2\"\t\"he said \"\"hi\"\"\"\r\n5\t6\t7\r\n",
                              {{"a\tb", "line1\nline2", "he said \"hi\""}, {"5", "6", "7"}}},
                    SplitCase{"QuotedCrlfKept", "\"x\r\ny\"\tz", {{"x\r\ny", "z"}}},
                    SplitCase{"QuotedNumber", "\"5\"\t6", {{"5", "6"}}},
                    SplitCase{"EmptyQuoted", "\"\"", {{""}}},
                    SplitCase{"QuotedEmptyLastRow", "a\n\"\"", {{"a"}, {""}}},
                    SplitCase{"OnlyAQuote", "\"\"\"\"", {{"\""}}},
                    SplitCase{"QuotedBeforeCrAtEnd", "\"a\"\r", {{"a"}}},
                    SplitCase{"QuotedBeforeCr", "\"a\"\r\"b\"", {{"a"}, {"b"}}},
                    SplitCase{"QuotedCrKept", "\"a\rb\"\tc", {{"a\rb", "c"}}},
                    // The break inside the quotes is no trailing break.
                    SplitCase{"QuotedTrailingBreak", "\"a\n\"\n", {{"a\n"}}},
                    SplitCase{"QuoteInsidePlainText", "5\"\ta\"b\"", {{"5\"", "a\"b\""}}},
                    SplitCase{"NeverClosed", "\"5\t6\n7", {{"\"5", "6"}, {"7"}}},
                    SplitCase{"TextAfterClosingQuote", "\"a\"b\tc", {{"\"a\"b", "c"}}},
                    SplitCase{"ClosedOnlyOnTheNextLine", "\"a\t\"b\n", {{"\"a", "\"b"}}},
                    SplitCase{
                        "DoubledQuotesThenGarbage", "\"a\"\"b\"x\ty", {{"\"a\"\"b\"x", "y"}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteBlock, WritesAtOffsetAndReportsTheRectangle) {
  TextTable table(6, 6);
  const auto written = pasteBlock(table, 2, 3, "a\tb\r\nc\td\r\n");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (CellRange{2, 3, 3, 4}));
  EXPECT_EQ(table.cell(2, 3), "a");
  EXPECT_EQ(table.cell(3, 3), "b");
  EXPECT_EQ(table.cell(2, 4), "c");
  EXPECT_EQ(table.cell(3, 4), "d");
  EXPECT_EQ(table.cell(4, 3), "");
}

TEST(PasteBlock, SpreadsheetQuotesGiveThreeCellsAndTheNextRowWhereItBelongs) {
  TextTable table(6, 6);
  const auto written =
      pasteBlock(table, 1, 1, "\"a\tb\"\t\"line1\nline2\"\t\"he said \"\"hi\"\"\"\r\n5\t6\t7\r\n");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (CellRange{1, 1, 3, 2}));
  EXPECT_EQ(table.cell(1, 1), "a\tb");
  EXPECT_EQ(table.cell(2, 1), "line1\nline2");
  EXPECT_EQ(table.cell(3, 1), "he said \"hi\"");
  EXPECT_EQ(table.cell(1, 2), "5");
  EXPECT_EQ(table.cell(3, 2), "7");
  EXPECT_EQ(table.cell(1, 3), "");
}

TEST(PasteBlock, TheViewIsToldOnceForTheWholeBlock) {
  TextTable table(6, 6);
  std::vector<TableChange> changes;
  table.setObserver([&changes](const TableChange& c) { changes.push_back(c); });
  pasteBlock(table, 1, 2, "1\t2\t3\n4\t5\t6\n7\t8\t9\n");
  ASSERT_EQ(changes.size(), 1U);
  EXPECT_EQ(changes[0].kind, TableChange::Kind::Cells);
  EXPECT_EQ(changes[0].cells, (CellRange{1, 2, 3, 4}));
}

TEST(PasteBlock, RaggedRowsWriteOnlyTheirCells) {
  TextTable table(6, 6);
  table.setCell(2, 2, "kept");
  const auto written = pasteBlock(table, 1, 1, "1\t2\t3\n4");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (CellRange{1, 1, 3, 2}));
  EXPECT_EQ(table.cell(1, 2), "4");
  EXPECT_EQ(table.cell(2, 2), "kept");
}

TEST(PasteBlock, CellsBeyondTheCountsAreStoredAndCountsStay) {
  TextTable table(3, 3);
  pasteBlock(table, 2, 2, "1\t2\t3\n4\t5\t6");
  EXPECT_EQ(table.colCount(), 3);
  EXPECT_EQ(table.rowCount(), 3);
  EXPECT_EQ(table.cell(4, 3), "6");
  table.setColCount(5);
  table.setRowCount(5);
  EXPECT_EQ(table.cell(4, 3), "6");
}

TEST(PasteBlock, NothingToPasteChangesNothing) {
  TextTable table(3, 3);
  table.setCell(1, 1, "x");
  EXPECT_FALSE(pasteBlock(table, 1, 1, ""));
  EXPECT_EQ(table.cell(1, 1), "x");
}

TEST(PasteBlock, AddressesBeyondTheIntegerRangeAreLeftOut) {
  constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
  TextTable table(3, 3);
  const auto written = pasteBlock(table, kLast, kLast - 1, "a\tb\nc\td\ne");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (CellRange{kLast, kLast - 1, kLast, kLast}));
  EXPECT_EQ(table.cell(kLast, kLast - 1), "a");
  EXPECT_EQ(table.cell(kLast, kLast), "c");
}

TEST(CopyBlock, TabsBetweenCellsNewlinesBetweenRows) {
  TextTable table(4, 4);
  table.setCell(1, 1, "1,5");
  table.setCell(2, 1, "-2");
  table.setCell(2, 2, "x");
  EXPECT_EQ(copyBlock(table, {1, 1, 2, 2}), "1,5\t-2\n\tx");
  EXPECT_EQ(copyBlock(table, {1, 1, 1, 1}), "1,5");
}

TEST(CopyBlock, SelectionBeyondTheCeilingIsRefused) {
  constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
  TextTable table(2, kLast);
  try {
    copyBlock(table, {1, 1, 1, kLast - 1});
    FAIL() << "no error for 2147483646 cells";
  } catch (const SelectionTooLargeError& e) {
    EXPECT_STREQ(e.what(), "Die Auswahl ist zu groß zum Kopieren: höchstens 10000000 Zellen");
  }
  // At the ceiling itself the copy is made (a column of empty cells: the line breaks between
  // them and the one that closes the empty last row).
  EXPECT_EQ(copyBlock(table, {1, 1, 1, MaxCopiedCells}),
            std::string(static_cast<std::size_t>(MaxCopiedCells), '\n'));
}

TEST(CopyBlock, QuotesWhatWouldOtherwiseBeReadAsStructure) {
  TextTable table(4, 4);
  table.setCell(1, 1, "a\tb");
  table.setCell(2, 1, "line1\r\nline2");
  table.setCell(3, 1, "he said \"hi\"");
  table.setCell(1, 2, "-2,5E3");
  table.setCell(2, 2, " x ");
  table.setCell(3, 2, "cr\r");
  EXPECT_EQ(copyBlock(table, {1, 1, 3, 2}),
            "\"a\tb\"\t\"line1\r\nline2\"\t\"he said \"\"hi\"\"\"\n-2,5E3\t x \t\"cr\r\"");
}

// An empty cell is copied as nothing, no quotes that another program would keep as text; an
// empty last row of a column is closed by a line break of its own, which reads back as that
// empty row here (see PastedCopyGivesEveryCellBack) as in a spreadsheet.
TEST(CopyBlock, EmptyCellsAreEmptyTexts) {
  TextTable table(4, 4);
  table.setCell(1, 1, "a");
  table.setCell(1, 3, "b");
  EXPECT_EQ(copyBlock(table, {2, 2, 2, 2}), "");
  EXPECT_EQ(copyBlock(table, {1, 1, 1, 2}), "a\n\n");
  EXPECT_EQ(copyBlock(table, {1, 1, 1, 4}), "a\n\nb\n\n");
  EXPECT_EQ(copyBlock(table, {1, 2, 1, 3}), "\nb");
  EXPECT_EQ(copyBlock(table, {2, 1, 2, 3}), "\n\n\n");
  // Wider rows keep their tabs, which already say that the row is there.
  EXPECT_EQ(copyBlock(table, {1, 1, 2, 2}), "a\t\n\t");
  EXPECT_EQ(splitBlock("a\n\nb\n\n"), (Rows{{"a"}, {""}, {"b"}, {""}}));
}

TEST(CopyBlockHtml, ATableOfTheEscapedTexts) {
  TextTable table(4, 4);
  table.setCell(1, 1, "0,01832461");
  table.setCell(2, 1, "a<b>&\"c\"");
  table.setCell(1, 2, "x\r\ny\nz\rw");
  table.setCell(2, 2, "\t ü ");
  const std::string head = "<html><head><meta charset=\"utf-8\"></head><body><table>";
  const std::string tail = "</table></body></html>";
  EXPECT_EQ(copyBlockHtml(table, {1, 1, 2, 3}),
            head +
                "<tr><td>0,01832461</td><td>a&lt;b&gt;&amp;&quot;c&quot;</td></tr>"
                "<tr><td>x<br>y<br>z<br>w</td><td>\t ü </td></tr>"
                "<tr><td></td><td></td></tr>" +
                tail);
  EXPECT_EQ(copyBlockHtml(table, {3, 3, 3, 3}), head + "<tr><td></td></tr>" + tail);
  constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
  EXPECT_THROW(copyBlockHtml(table, {1, 1, 1, kLast - 1}), SelectionTooLargeError);
}

// Copy, then paste elsewhere: every cell comes back byte for byte, whatever it holds.
TEST(CopyBlock, PastedCopyGivesEveryCellBack) {
  const std::vector<std::string> texts = {
      "",    "1,5",    " a ", "\"",  "\"\"",   "\"quoted\"",   "a\tb",   "\n",   "\r",   "\r\n",
      "x\r", "\tlead", "5\"", "\"5", "a\"\"b", "line1\nline2", "\"\t\"", "\n\n", "a\rb", "\r\r"};
  // Every text once in each corner and inside, in a 3 x 3 block and in a single column.
  for (const std::int32_t cols : {3, 1}) {
    for (std::size_t shift = 0; shift < texts.size(); ++shift) {
      TextTable from(6, 6);
      for (std::int32_t r = 1; r <= 3; ++r) {
        for (std::int32_t c = 1; c <= cols; ++c) {
          const std::size_t k =
              (shift + static_cast<std::size_t>((r - 1) * cols + (c - 1))) % texts.size();
          from.setCell(c, r, texts[k]);
        }
      }
      const CellRange block{1, 1, cols, 3};
      const std::string text = copyBlock(from, block);
      TextTable to(6, 6);
      for (std::int32_t r = 2; r <= 4; ++r) {
        for (std::int32_t c = 2; c <= cols + 1; ++c) {
          to.setCell(c, r, "old");
        }
      }
      const auto written = pasteBlock(to, 2, 2, text);
      ASSERT_TRUE(written) << testing::PrintToString(text);
      EXPECT_EQ(*written, (CellRange{2, 2, cols + 1, 4})) << testing::PrintToString(text);
      for (std::int32_t r = 1; r <= 3; ++r) {
        for (std::int32_t c = 1; c <= cols; ++c) {
          EXPECT_EQ(to.cell(c + 1, r + 1), from.cell(c, r)) << testing::PrintToString(text);
        }
      }
    }
  }
}

// The steps of a paste: any step size gives the whole paste's cells, and each step tells the
// view once, over the cells it wrote.
TEST(BlockPaster, StepsWriteWhatTheWholePasteWrites) {
  const std::string text = "1\t\"2\n2\"\t3\r\n4\n\n5\t6\t7\t8\n\"9\"";
  TextTable whole(6, 6);
  const auto wholeRange = pasteBlock(whole, 1, 1, text);
  ASSERT_TRUE(wholeRange);
  for (const std::int64_t stepSize : {1, 2, 3, 100}) {
    TextTable table(6, 6);
    std::vector<TableChange> changes;
    table.setObserver([&changes](const TableChange& c) { changes.push_back(c); });
    BlockPaster paster(table, 1, 1, text);
    EXPECT_EQ(paster.rowCount(), 5);
    EXPECT_EQ(paster.cellCount(), 10);
    std::int64_t steps = 0;
    std::int64_t lastRows = 0;
    while (!paster.advance(stepSize)) {
      ++steps;
      EXPECT_GE(paster.rowsDone(), lastRows);
      lastRows = paster.rowsDone();
      ASSERT_LT(steps, 100);
    }
    EXPECT_TRUE(paster.done());
    EXPECT_EQ(paster.rowsDone(), 5);
    EXPECT_EQ(paster.written(), wholeRange);
    EXPECT_EQ(copyBlock(table, {1, 1, 4, 5}), copyBlock(whole, {1, 1, 4, 5}));
    // A step that only wrote empty cells into empty ones changed nothing to tell.
    EXPECT_GE(changes.size(), 1U);
    EXPECT_LE(changes.size(), static_cast<std::size_t>(steps + 1));
    // Only a step that takes the whole paste at once makes the count exact: one notification
    // over all of it.
    if (stepSize == 100) {
      ASSERT_EQ(changes.size(), 1U);
      EXPECT_EQ(changes[0].cells, *wholeRange);
    }
  }
  EXPECT_EQ(whole.cell(2, 1), "2\n2");
  EXPECT_EQ(whole.cell(1, 3), "");
  EXPECT_EQ(whole.cell(4, 4), "8");
  EXPECT_EQ(whole.cell(1, 5), "9");
}

// UTF-16 to UTF-8, surrogate pairs included: what the window's toolkit gives for valid text.
void appendUtf8(std::u16string_view piece, std::string& out) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    char32_t c = piece[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < piece.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (piece[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// UTF-16 text is converted in pieces that end after a line break: whatever falls at a piece's
// end (a CRLF, an empty row, a lone CR, a character outside the basic plane, a quoted cell with
// a line break), the cells are those of the whole text converted at once.
TEST(BlockPaster, PiecesOfUtf16TextWriteWhatTheWholeTextWrites) {
  const std::u16string tails[] = {
      u"\r\n5\r\n",     u"\n\n\n7", u"\r\r8\r", u"\xE4\U0001F600\t9\n\n",
      u"\"a\nb\"\t1\n", u"\n\n",    u"\r\n\r\n"};
  for (const std::u16string& tail : tails) {
    for (const std::size_t cut : {PasteUtf16PieceChars - 2, PasteUtf16PieceChars - 1,
                                  PasteUtf16PieceChars, 2 * PasteUtf16PieceChars + 1}) {
      std::u16string text;
      for (std::size_t i = 0; text.size() < cut; ++i) {
        text += i % 4 == 3 ? u'\n' : (i % 2 == 1 ? u'\t' : u'1');
      }
      text.resize(cut);
      text += tail;
      std::string utf8;
      appendUtf8(text, utf8);
      TextTable whole(3, 3);
      const auto wholeRange = pasteBlock(whole, 1, 1, utf8);
      ASSERT_TRUE(wholeRange);
      TextTable table(3, 3);
      BlockPaster paster(table, 1, 1, text, appendUtf8);
      const BlockPaster reference(whole, 1, 1, utf8);
      EXPECT_EQ(paster.rowCount(), reference.rowCount());
      EXPECT_EQ(paster.cellCount(), reference.cellCount());
      while (!paster.advance(1000)) {
      }
      EXPECT_EQ(paster.written(), wholeRange) << cut;
      EXPECT_EQ(copyBlock(table, *wholeRange), copyBlock(whole, *wholeRange)) << cut;
      EXPECT_EQ(pasteBlock(table, 1, 1, text, appendUtf8), wholeRange);
    }
  }
}

TEST(BlockPaster, RowsPastTheLastAddressEndThePaste) {
  constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
  TextTable table(3, 3);
  BlockPaster paster(table, 1, kLast, "a\nb\nc\nd");
  EXPECT_EQ(paster.rowCount(), 4);
  EXPECT_TRUE(paster.advance(1));
  EXPECT_EQ(paster.rowsDone(), 4);
  EXPECT_EQ(table.cell(1, kLast), "a");
}

// Without quotes the rows are counted from the line breaks alone: a CRLF is one of them.
TEST(BlockPaster, CountsEachLineBreakOnce) {
  TextTable table(6, 6);
  BlockPaster paster(table, 1, 1, "1\t2\r3\r\n4\n5\r");
  EXPECT_EQ(paster.rowCount(), 4);
  EXPECT_EQ(paster.cellCount(), 5);
  EXPECT_TRUE(paster.advance(100));
  EXPECT_EQ(paster.written(), (CellRange{1, 1, 2, 4}));
  EXPECT_EQ(table.cell(1, 2), "3");
  EXPECT_EQ(table.cell(1, 4), "5");
}

TEST(BlockPaster, NothingToPasteIsDoneAtOnce) {
  TextTable table(3, 3);
  for (const char* text : {"", "\n", "\r", "\r\n"}) {
    BlockPaster paster(table, 1, 1, text);
    EXPECT_TRUE(paster.done());
    EXPECT_EQ(paster.rowCount(), 0);
    EXPECT_TRUE(paster.advance(10));
    EXPECT_FALSE(paster.written());
  }
}

// A cut's emptying: in steps of any size it empties the body cells of the rectangle and no
// other, header cells and cells beyond the counts included, telling the view once a step.
TEST(BlockEraser, StepsEmptyTheBodyCellsOfTheRectangleOnly) {
  const auto text = [](std::int32_t c, std::int32_t r) {
    return std::to_string(c) + "," + std::to_string(r);
  };
  for (const std::int64_t stepSize : {std::int64_t{1}, std::int64_t{2}, std::int64_t{7},
                                      std::numeric_limits<std::int64_t>::max()}) {
    TextTable table(6, 6);  // body [1..5] x [1..5]
    for (std::int32_t r = 0; r <= 7; ++r) {
      for (std::int32_t c = 0; c <= 7; ++c) {
        if (r != 3 || c != 2) {  // one empty cell inside the rectangle
          table.setCell(c, r, text(c, r));
        }
      }
    }
    std::vector<TableChange> changes;
    table.setObserver([&changes](const TableChange& c) { changes.push_back(c); });
    BlockEraser eraser(table, {0, 2, 9, 3});
    EXPECT_EQ(eraser.cellCount(), 10);
    std::int64_t steps = 1;
    while (!eraser.advance(stepSize)) {
      ++steps;
      ASSERT_LT(steps, 100);
    }
    EXPECT_EQ(eraser.cellsDone(), 10);
    for (std::int32_t r = 0; r <= 7; ++r) {
      for (std::int32_t c = 0; c <= 7; ++c) {
        const bool emptied = c >= 1 && c <= 5 && r >= 2 && r <= 3;
        EXPECT_EQ(table.cell(c, r), emptied || (r == 3 && c == 2) ? "" : text(c, r))
            << stepSize << " [" << c << ", " << r << "]";
      }
    }
    EXPECT_LE(changes.size(), static_cast<std::size_t>(steps));
    if (stepSize > 10) {
      ASSERT_EQ(changes.size(), 1U);
      EXPECT_EQ(changes[0].cells, (CellRange{1, 2, 5, 3}));
    }
  }
}

TEST(BlockEraser, ARectangleWithoutBodyCellsIsDoneAtOnce) {
  TextTable table(4, 4);
  table.setCell(1, 0, "header");
  table.setCell(5, 5, "beyond");
  for (const CellRange range : {CellRange{1, 0, 3, 0}, CellRange{4, 4, 6, 6}}) {
    BlockEraser eraser(table, range);
    EXPECT_TRUE(eraser.done());
    EXPECT_EQ(eraser.cellCount(), 0);
    EXPECT_TRUE(eraser.advance(10));
  }
  EXPECT_EQ(table.cell(1, 0), "header");
  EXPECT_EQ(table.cell(5, 5), "beyond");
}

}  // namespace
}  // namespace gauss
