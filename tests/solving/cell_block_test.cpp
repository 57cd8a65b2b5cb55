/*
 * Checks the text form of a cell block in both directions: splitting tab- and newline-separated
 * text into rows, writing such text into a TextTable, and reading a range back out as text. Cell
 * addresses are column first, then row, and start at 1 in these cases; a CellRange lists left,
 * top, right, bottom with both ends included. The split cases are table-driven, while each paste
 * and copy test builds its own table, so no state passes between tests.
 */
#include "solving/cell_block.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace gauss {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The name becomes the suffix of the generated test name, so it must be unique within the suite
// and hold only letters and digits, as GoogleTest requires.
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
                    SplitCase{"BlanksKept", " 1 \t 2", {{" 1 ", " 2"}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteBlock, WritesAtOffsetAndReportsTheRectangle) {
  TextTable table(6, 6);
  const auto written = pasteBlock(table, 2, 3, "a\tb\r\nc\td\r\n");
  // The result is tested before it is dereferenced, since a paste that writes nothing yields an
  // empty one.
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (CellRange{2, 3, 3, 4}));
  EXPECT_EQ(table.cell(2, 3), "a");
  EXPECT_EQ(table.cell(3, 3), "b");
  EXPECT_EQ(table.cell(2, 4), "c");
  EXPECT_EQ(table.cell(3, 4), "d");
  EXPECT_EQ(table.cell(4, 3), "");
}

TEST(PasteBlock, TheViewIsToldOnceForTheWholeBlock) {
  TextTable table(6, 6);
  std::vector<TableChange> changes;
  table.setObserver([&changes](const TableChange& c) { changes.push_back(c); });
  pasteBlock(table, 1, 2, "1\t2\t3\n4\t5\t6\n7\t8\t9\n");
  // A fatal assertion, because the lines below index the first element.
  ASSERT_EQ(changes.size(), 1U);
  EXPECT_EQ(changes[0].kind, TableChange::Kind::Cells);
  EXPECT_EQ(changes[0].cells, (CellRange{1, 2, 3, 4}));
}

TEST(PasteBlock, RaggedRowsWriteOnlyTheirCells) {
  TextTable table(6, 6);
  table.setCell(2, 2, "kept");
  // The second row has one cell, so (2, 2) lies inside the reported rectangle but is not written:
  // the rectangle spans the widest row, 3 columns by 2 rows.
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
  // Only the first column and the first two rows fit: "a" lands in row kLast - 1 and "c" in row
  // kLast, while "b" and "d" would need column kLast + 1 and "e" row kLast + 1.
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
  // The empty cell (1, 2) still contributes its tab, which keeps "x" in the second column; no line
  // break follows the last row.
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
  // At the ceiling itself the copy is made (a column of empty cells: only the line breaks).
  EXPECT_EQ(copyBlock(table, {1, 1, 1, MaxCopiedCells}).size(),
            static_cast<std::size_t>(MaxCopiedCells - 1));
}

TEST(CopyBlock, RoundTripsThroughPaste) {
  TextTable from(5, 5);
  from.setCell(1, 1, " a ");
  from.setCell(3, 2, "b");
  // The text is " a \t\t\n\t\tb\n\t\t": blanks and the empty third row must survive the paste for
  // the second copy to match.
  const std::string text = copyBlock(from, {1, 1, 3, 3});
  TextTable to(5, 5);
  pasteBlock(to, 1, 1, text);
  EXPECT_EQ(copyBlock(to, {1, 1, 3, 3}), text);
}

}  // namespace
}  // namespace gauss
