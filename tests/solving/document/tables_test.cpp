#include "solving/document/tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/solving/naive_table.h"

namespace gauss {
namespace {

using testing::NaiveTable;

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// Records what the table tells its view.
struct Recorder {
  std::vector<TableChange> changes;
  void attach(TextTable& table) {
    table.setObserver([this](const TableChange& c) { changes.push_back(c); });
  }
};

TableChange cellsChange(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) {
  return {TableChange::Kind::Cells, {c0, r0, c1, r1}};
}

bool operator==(const TableChange& a, const TableChange& b) {
  return a.kind == b.kind && (a.kind == TableChange::Kind::Counts || a.cells == b.cells);
}

// The texts of [col0..col1, row] as forEachInRow hands them over, checking that every column
// comes once, in ascending order.
std::vector<std::string> readRow(const TextTable& t, std::int32_t row, std::int32_t col0,
                                 std::int32_t col1) {
  std::vector<std::string> texts;
  std::int64_t expected = col0;
  t.forEachInRow(row, col0, col1, [&](std::int32_t col, std::string_view text) {
    EXPECT_EQ(col, expected) << "row " << row;
    ++expected;
    texts.emplace_back(text);
  });
  EXPECT_EQ(expected, std::int64_t{col1} + 1) << "row " << row;
  return texts;
}

// The same row as cell() reads it, one cell at a time.
std::vector<std::string> cellsOfRow(const TextTable& t, std::int32_t row, std::int32_t col0,
                                    std::int32_t col1) {
  std::vector<std::string> texts;
  for (std::int64_t c = col0; c <= col1; ++c) {
    texts.push_back(t.cell(static_cast<std::int32_t>(c), row));
  }
  return texts;
}

// ---------------------------------------------------------------------------------------------
// Cell store and resize rule

TEST(TextTableStore, NeverWrittenCellsAreEmptyAtAnyAddress) {
  const TextTable t(11, 11, "B");
  for (const auto& [c, r] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {0, 0}, {1, 0}, {0, 1}, {5, 5}, {Int32Max, 0}, {0, Int32Max}, {Int32Min, Int32Min}}) {
    EXPECT_EQ(t.cell(c, r), "") << c << "," << r;
  }
}

TEST(TextTableStore, ShrinkingHidesTextsAndGrowingShowsThemUnchanged) {
  TextTable t(11, 11);
  t.setCell(10, 10, "1,5");
  t.setCell(3, 0, "kopf");
  t.setCell(0, 7, "zeile");
  t.setColCount(2);
  t.setRowCount(2);
  EXPECT_EQ(t.cell(10, 10), "1,5");
  EXPECT_FALSE(t.isBodyCell(10, 10));
  t.setColCount(11);
  t.setRowCount(11);
  EXPECT_EQ(t.cell(10, 10), "1,5");
  EXPECT_EQ(t.cell(3, 0), "kopf");
  EXPECT_EQ(t.cell(0, 7), "zeile");
  EXPECT_TRUE(t.isBodyCell(10, 10));
}

TEST(TextTableResize, Rule) {
  struct Row {
    const char* name;
    std::int32_t start;  // the column count before, header present
    std::int32_t request;
    std::int32_t count;
    bool header;
  };
  const Row rows[] = {
      {"6 -> 6", 6, 6, 6, true},           {"6 -> 13", 6, 13, 13, true},
      {"6 -> 2", 6, 2, 2, true},           {"6 -> 1", 6, 1, 1, false},
      {"6 -> 0", 6, 0, 1, false},          {"6 -> -3", 6, -3, 1, false},
      {"6 -> min", 6, Int32Min, 1, false}, {"2 -> max", 2, Int32Max, Int32Max, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextTable cols(row.start, 4);
    cols.setColCount(row.request);
    EXPECT_EQ(cols.colCount(), row.count);
    EXPECT_EQ(cols.hasHeaderColumn(), row.header);
    EXPECT_TRUE(cols.hasHeaderRow());
    TextTable rowsTable(4, row.start);
    rowsTable.setRowCount(row.request);
    EXPECT_EQ(rowsTable.rowCount(), row.count);
    EXPECT_EQ(rowsTable.hasHeaderRow(), row.header);
    EXPECT_TRUE(rowsTable.hasHeaderColumn());
  }
}

TEST(TextTableResize, AHeaderGivenUpNeverComesBack) {
  TextTable t(6, 6);
  t.setColCount(0);
  t.setRowCount(-3);
  t.setColCount(11);
  t.setRowCount(11);
  EXPECT_FALSE(t.hasHeaderColumn());
  EXPECT_FALSE(t.hasHeaderRow());
  EXPECT_EQ(t.fixedCols(), 0);
  EXPECT_EQ(t.fixedRows(), 0);
  // The former header cells are body cells now, [0, 0] included.
  EXPECT_TRUE(t.isBodyCell(0, 0));
  EXPECT_TRUE(t.isBodyCell(1, 0));
  EXPECT_TRUE(t.isBodyCell(0, 1));
  EXPECT_FALSE(t.isBodyCell(11, 0));
}

TEST(TextTableResize, BodyCellsLieInsideTheCountsAndOutsideTheHeaders) {
  const TextTable t(2, 6, "X");
  EXPECT_FALSE(t.isBodyCell(0, 0));
  EXPECT_FALSE(t.isBodyCell(0, 3));
  EXPECT_FALSE(t.isBodyCell(1, 0));
  EXPECT_TRUE(t.isBodyCell(1, 1));
  EXPECT_TRUE(t.isBodyCell(1, 5));
  EXPECT_FALSE(t.isBodyCell(1, 6));
  EXPECT_FALSE(t.isBodyCell(2, 1));
  EXPECT_FALSE(t.isBodyCell(-1, 1));
}

// Texts up to 11 bytes live in the cell, longer ones on the heap; every byte counts either way.
TEST(TextTableStore, TextsOfEveryLengthKeepEveryByte) {
  const std::string texts[] = {
      "-0,35",
      std::string(10, '6'),
      std::string(11, '7'),
      std::string(12, '8'),
      std::string(13, '9'),
      std::string("a\0b", 3),
      std::string("eleven\0byte", 11),
      std::string("twelve\0bytes", 12),
      "-0,01832461",
      std::string(5'000'000, 'x') + "Ende",
      std::string(15, '7'),
      std::string(16, '8'),
  };
  TextTable t(11, 11);
  std::int32_t col = 1;
  for (const std::string& text : texts) {
    SCOPED_TRACE("length " + std::to_string(text.size()));
    t.setCell(col, 3, text);
    EXPECT_EQ(t.cell(col, 3), text);
    EXPECT_EQ(readRow(t, 3, col, col), std::vector<std::string>{text});
    ++col;
  }
  // A copy owns its texts: changing or dropping the original leaves it whole.
  auto original = std::make_unique<TextTable>(t);
  const TextTable copy = *original;
  for (std::int32_t c = 1; c < col; ++c) {
    original->setCell(c, 3, c % 2 == 0 ? "" : "anders und länger als fünfzehn");
  }
  original.reset();
  EXPECT_EQ(readRow(copy, 3, 1, col - 1), readRow(t, 3, 1, col - 1));
  TextTable moved = std::move(t);
  EXPECT_EQ(moved.cell(10, 3), texts[9]);
}

// A long text is moved into its cell, not copied: the row hands over the very bytes written.
TEST(TextTableStore, ALongTextKeepsItsBytesWhereTheyWere) {
  TextTable t(11, 11);
  std::string text(1'000'000, '5');
  const char* const bytes = text.data();
  t.setCell(4, 4, std::move(text));
  t.setCell(3, 4, "1");
  t.setCell(5, 4, "2");  // cells moved around it move only the pointer
  const char* seen = nullptr;
  t.forEachInRow(4, 4, 4, [&seen](std::int32_t, std::string_view v) { seen = v.data(); });
  EXPECT_EQ(seen, bytes);
}

TEST(TextTableStore, OverwritingChangesTheKindOfTextBothWays) {
  TextTable t(6, 6);
  Recorder rec;
  rec.attach(t);
  const std::string longText(12, 'L');
  const std::string steps[] = {"1",      longText, longText, "2", std::string(11, 'S'),
                               longText, "",       "",       "3"};
  for (const std::string& text : steps) {
    t.setCell(2, 2, text);
    EXPECT_EQ(t.cell(2, 2), text);
  }
  // Writing the text a cell already holds (the long one, the empty one) is no change.
  EXPECT_EQ(rec.changes.size(), 7U);
  t.setCell(2, 2, "");
  EXPECT_EQ(readRow(t, 2, 1, 3), (std::vector<std::string>{"", "", ""}));
}

TEST(TextTableStore, RowReadingCoversTheHeadersAndTheEdgesOfTheRange) {
  TextTable t(6, 6, "B");
  t.writeColumnLabels(3);
  t.writeRowLabels(3);
  t.setCell(2, 0, "zwei");
  t.setCell(0, 0, "ecke");
  t.setCell(-1, 0, "links");
  t.setCell(0, 2, "");  // an explicit empty text over a label
  t.setCell(-2, 2, "vorne");
  t.setCell(1, 2, "1,5");
  t.setCell(Int32Max, 2, "rand");
  t.setCell(Int32Min, -5, "unten");
  EXPECT_EQ(readRow(t, 0, -2, 5),
            (std::vector<std::string>{"", "links", "ecke", "1", "zwei", "3", "", ""}));
  EXPECT_EQ(readRow(t, 1, -1, 2), (std::vector<std::string>{"", "B1", "", ""}));
  EXPECT_EQ(readRow(t, 2, -2, 1), (std::vector<std::string>{"vorne", "", "", "1,5"}));
  EXPECT_EQ(readRow(t, 2, Int32Max - 2, Int32Max), (std::vector<std::string>{"", "", "rand"}));
  EXPECT_EQ(readRow(t, -5, Int32Min, Int32Min + 1), (std::vector<std::string>{"unten", ""}));
  EXPECT_EQ(readRow(t, 3, 0, 0), std::vector<std::string>{"B3"});
  EXPECT_EQ(readRow(t, 4, 0, 0), std::vector<std::string>{""});
  int calls = 0;
  t.forEachInRow(2, 5, 4, [&calls](std::int32_t, std::string_view) { ++calls; });
  EXPECT_EQ(calls, 0) << "an empty range visits nothing";
}

// Thousands of cells, so that the store's runs fill to their most, split, empty and merge: a
// block written in order with rows longer than two runs, random writes and erasures, sparse
// rows, a row written right to left and a block cleared left to right, with cells at the far
// ends of the address range throughout.
TEST(TextTableStore, ManyCellsInEveryOrderMatchTheNaiveModel) {
  std::mt19937 rng(20261230);
  const auto pick = [&rng](std::int32_t lo, std::int32_t hi) {
    return lo + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
  };
  constexpr std::int32_t Rows = 30;
  constexpr std::int32_t Cols = 1200;
  constexpr std::int32_t BlockCols = 1100;
  int counter = 0;
  const auto someText = [&] {
    static constexpr std::size_t lengths[] = {0, 1, 5, 10, 11, 12, 13, 40};
    const std::size_t length = lengths[pick(0, 7)];
    return (std::to_string(++counter) + std::string(length, '#')).substr(0, length);
  };
  const std::pair<std::int32_t, std::int32_t> far[] = {{Int32Min, Int32Min}, {Int32Max, Int32Max},
                                                       {Int32Max, 3},        {Int32Min, 3},
                                                       {5, Int32Max},        {5, Int32Min}};

  TextTable table(Cols, Rows);
  NaiveTable naive(Cols, Rows);
  // Every other write exchanges the text, as undo does, and must give back the one it replaced.
  bool exchange = false;
  const auto write = [&](std::int32_t c, std::int32_t r, const std::string& text) {
    exchange = !exchange;
    if (exchange) {
      ASSERT_EQ(table.exchangeCell(c, r, text), naive.cell(c, r)) << c << "," << r;
    } else {
      table.setCell(c, r, text);
    }
    naive.setCell(c, r, text);
  };
  const auto compare = [&](const std::string& phase) {
    SCOPED_TRACE(phase);
    for (std::int32_t r = -1; r <= Rows + 1; ++r) {
      const std::vector<std::string> row = readRow(table, r, -1, Cols + 1);
      for (std::int32_t c = -1; c <= Cols + 1; ++c) {
        ASSERT_EQ(row[static_cast<std::size_t>(c + 1)], naive.cell(c, r)) << c << "," << r;
        ASSERT_EQ(table.cell(c, r), naive.cell(c, r)) << c << "," << r;
      }
    }
    for (const auto& [c, r] : far) {
      ASSERT_EQ(table.cell(c, r), naive.cell(c, r)) << c << "," << r;
      ASSERT_EQ(readRow(table, r, c, c), std::vector<std::string>{naive.cell(c, r)});
    }
  };

  for (std::int32_t r = 10; r <= 20; ++r) {
    for (std::int32_t c = 1; c <= BlockCols; ++c) {
      write(c, r, std::to_string(r) + "," + std::to_string(c));
    }
  }
  compare("block in order");
  // Below and above everything stored so far.
  for (const auto& [c, r] : far) {
    write(c, r, someText() + "far");
  }
  compare("far cells");
  for (int step = 0; step < 40000; ++step) {
    write(pick(-1, Cols + 1), pick(-1, Rows + 1), someText());
  }
  compare("random writes");
  // Rows with texts some cells apart, from next to each other to far more apart than a run
  // bridges, written in order and then in random order over them.
  for (std::int32_t r = 22; r <= Rows; ++r) {
    const std::int32_t apart = r - 21;
    for (std::int32_t c = 1; c <= Cols; c += apart) {
      write(c, r, someText() + "s");
    }
  }
  compare("sparse rows");
  for (int step = 0; step < 5000; ++step) {
    write(pick(0, Cols), pick(22, Rows), step % 3 == 0 ? "" : someText());
  }
  compare("sparse rows rewritten");
  for (std::int32_t c = Cols + 1; c >= -1; --c) {
    write(c, 5, someText() + "!");
  }
  compare("a row right to left");
  for (std::int32_t r = 0; r <= Rows; ++r) {
    for (std::int32_t c = 0; c <= Cols; ++c) {
      write(c, r, "");
    }
  }
  compare("block cleared");
  for (const auto& [c, r] : far) {
    write(c, r, "");
  }
  compare("far cells cleared");
  // Written in order and cleared from the end, as a paste and its undo: the store's last cell
  // each time.
  for (std::int32_t r = 10; r <= 20; ++r) {
    for (std::int32_t c = 1; c <= BlockCols; ++c) {
      write(c, r, someText() + "p");
    }
  }
  for (std::int32_t r = 20; r >= 10; --r) {
    for (std::int32_t c = BlockCols; c >= 1; --c) {
      write(c, r, r % 2 == 0 ? "" : "kept");
    }
  }
  compare("a block taken back from its end");
}

// The store keeps runs of cells next to each other, at most 512 to a run, and bridges up to
// 8 empty cells inside a run: writes and clearings at and across those bounds, each scenario
// from an empty table, compared with the naive model after every step.
TEST(TextTableStore, RunsJoinAndSplitAtTheirBounds) {
  struct Step {
    std::int32_t row;
    std::int32_t from;
    std::int32_t to;   // below `from`: written right to left
    const char* text;  // the column is appended; "" clears
  };
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
  };
  constexpr std::int32_t R = 7;
  const Scenario scenarios[] = {
      {"two runs meet",
       {{R, 1, 200, "a"},
        {R, 202, 400, "b"},
        {R, 201, 201, "c"},
        {R, 402, 700, "d"},
        {R, 401, 401, "e"},
        {R, 401, 401, ""},
        {R, 1, 1, ""},
        {R, 401, 401, "f"}}},
      {"a whole run and one more",
       {{R, 1, 513, "a"},
        {R, 513, 513, ""},
        {R, 513, 513, "b"},
        {R, 512, 512, ""},
        {R, 0, 0, "c"},
        {R, 256, 256, ""},
        {R, 512, 512, "d"},
        {R, 2, 511, ""}}},
      {"gaps bridged and not",
       {{R, 1, 30, "a"},
        {R, 5, 12, ""},
        {R, 13, 13, ""},
        {R, 9, 9, "b"},
        {R, 30, 30, ""},
        {R, 29, 29, ""},
        {R, 1, 4, ""},
        {R, 40, 40, "c"},
        {R, 49, 49, "d"},
        {R, 59, 59, "e"},
        {R, 50, 58, "f"},
        {R, 39, 39, "g"},
        {R, 9, 9, ""}}},
      {"right to left over runs, cleared from the left",
       {{R, 1100, 1, "a"},
        {R, 300, 800, ""},
        {R, 801, 801, ""},
        {R, 299, 299, ""},
        {R, 1100, 1100, ""},
        {R, 550, 550, "b"}}},
      {"below, above and between rows",
       {{R, 10, 20, "a"},
        {R - 1, 5, 5, "b"},
        {R + 1, 5, 5, "c"},
        {R, 5, 5, "d"},
        {R, 21, 29, "e"},
        {R - 1, 5, 5, ""},
        {R, 10, 10, ""}}},
      {"a run over the end of a row",
       {{R, Int32Max - 2, Int32Max, "a"},
        {R + 1, Int32Min, Int32Min + 2, "b"},
        {R, Int32Max, Int32Max, ""},
        {R, Int32Max, Int32Max, "c"},
        {R + 1, Int32Min, Int32Min, ""},
        {R, Int32Max - 2, Int32Max, ""}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    TextTable table(1200, 20);
    NaiveTable naive(1200, 20);
    for (const Step& step : scenario.steps) {
      SCOPED_TRACE(std::string(step.text) + " from " + std::to_string(step.from));
      const std::int64_t stride = step.to < step.from ? -1 : 1;
      for (std::int64_t c = step.from; c != std::int64_t{step.to} + stride; c += stride) {
        const auto col = static_cast<std::int32_t>(c);
        const std::string text = *step.text == 0 ? "" : step.text + std::to_string(col);
        table.setCell(col, step.row, text);
        naive.setCell(col, step.row, text);
      }
      for (std::int32_t r = R - 1; r <= R + 1; ++r) {
        for (const auto& [c0, c1] : std::vector<std::pair<std::int32_t, std::int32_t>>{
                 {-2, 1110}, {Int32Max - 4, Int32Max}, {Int32Min, Int32Min + 4}}) {
          const std::vector<std::string> row = readRow(table, r, c0, c1);
          for (std::int64_t c = c0; c <= c1; ++c) {
            const auto col = static_cast<std::int32_t>(c);
            ASSERT_EQ(row[static_cast<std::size_t>(c - c0)], naive.cell(col, r)) << col << "," << r;
            ASSERT_EQ(table.cell(col, r), naive.cell(col, r)) << col << "," << r;
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Label runs

TEST(TextTableLabels, RunsWriteDecimalTextsAndThePrefix) {
  TextTable t(2, 11, "B");
  t.writeColumnLabels(10);
  t.writeRowLabels(10);
  EXPECT_EQ(t.cell(1, 0), "1");
  EXPECT_EQ(t.cell(10, 0), "10");
  EXPECT_EQ(t.cell(11, 0), "");
  EXPECT_EQ(t.cell(0, 1), "B1");
  EXPECT_EQ(t.cell(0, 10), "B10");
  EXPECT_EQ(t.cell(0, 11), "");
  EXPECT_EQ(t.cell(0, 0), "");
  EXPECT_EQ(t.cell(1, 1), "");
}

TEST(TextTableLabels, RunsBelowOneWriteNothing) {
  TextTable t(6, 6);
  Recorder rec;
  rec.attach(t);
  t.writeColumnLabels(0);
  t.writeRowLabels(-3);
  t.writeRowLabels(Int32Min);
  EXPECT_EQ(t.cell(1, 0), "");
  EXPECT_EQ(t.cell(0, 1), "");
  EXPECT_TRUE(rec.changes.empty());
}

TEST(TextTableLabels, TheLaterWriteWins) {
  TextTable t(6, 6, "X");
  t.writeRowLabels(5);
  t.setCell(0, 3, "eigen");  // after the run: the explicit text wins
  t.setCell(0, 9, "jenseits");
  EXPECT_EQ(t.cell(0, 3), "eigen");
  t.writeRowLabels(2);  // does not reach row 3
  EXPECT_EQ(t.cell(0, 3), "eigen");
  t.writeRowLabels(4);  // does: the label wins again
  EXPECT_EQ(t.cell(0, 3), "X3");
  EXPECT_EQ(t.cell(0, 5), "X5");
  EXPECT_EQ(t.cell(0, 9), "jenseits");
  t.writeRowLabels(12);
  EXPECT_EQ(t.cell(0, 9), "X9");
  // A shorter run later does not take back the labels of the longer one.
  t.writeRowLabels(1);
  EXPECT_EQ(t.cell(0, 12), "X12");
  t.setCell(0, 12, "");
  EXPECT_EQ(t.cell(0, 12), "");
}

TEST(TextTableLabels, RunsOverTheWhole32BitRangeAreExact) {
  TextTable t(11, 11, "B");
  t.setCell(1000, 0, "vorher");
  t.setCell(Int32Max, 0, "rand");
  t.writeColumnLabels(Int32Max - 1);
  t.writeRowLabels(Int32Max - 1);
  EXPECT_EQ(t.cell(1000, 0), "1000");
  EXPECT_EQ(t.cell(Int32Max - 1, 0), "2147483646");
  EXPECT_EQ(t.cell(Int32Max, 0), "rand");
  EXPECT_EQ(t.cell(0, Int32Max - 1), "B2147483646");
  EXPECT_EQ(t.cell(0, Int32Max), "");
  t.setCell(1000, 0, "nachher");
  t.writeColumnLabels(5);
  EXPECT_EQ(t.cell(1000, 0), "nachher");
  EXPECT_EQ(t.cell(999, 0), "999");
}

// ---------------------------------------------------------------------------------------------
// Notifications

TEST(TextTableNotifications, WhatTheViewIsTold) {
  TextTable t(6, 6, "B");
  Recorder rec;
  rec.attach(t);

  t.setCell(2, 3, "7");
  t.setCell(2, 3, "7");                       // same text: nothing changed
  EXPECT_EQ(t.exchangeCell(2, 3, "7"), "7");  // nor by an exchange, the last cell's or another's
  EXPECT_EQ(t.exchangeCell(1, 1, ""), "");
  t.setColCount(6);  // equal count: nothing
  t.setColCount(8);
  t.setRowCount(1);  // gives the header row up
  t.setRowCount(0);  // 1 already, header already gone: nothing changed
  t.writeColumnLabels(7);
  t.writeColumnLabels(7);  // labels already there: nothing
  t.writeColumnLabels(3);  // covered by the longer run: nothing
  t.writeRowLabels(Int32Max - 1);

  const std::vector<TableChange> expected = {
      cellsChange(2, 3, 2, 3), {TableChange::Kind::Counts, {}},    {TableChange::Kind::Counts, {}},
      cellsChange(1, 0, 7, 0), cellsChange(0, 1, 0, Int32Max - 1),
  };
  ASSERT_EQ(rec.changes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(rec.changes[i] == expected[i]) << "change " << i;
  }
}

TEST(TextTableNotifications, ARunOverAnExplicitTextIsAChange) {
  TextTable t(6, 6);
  t.writeColumnLabels(5);
  t.setCell(2, 0, "zwei");
  Recorder rec;
  rec.attach(t);
  t.writeColumnLabels(3);
  ASSERT_EQ(rec.changes.size(), 1U);
  EXPECT_TRUE(rec.changes[0] == cellsChange(1, 0, 3, 0));
  // An explicit text equal to its label is no visible change, neither written nor run over.
  rec.changes.clear();
  t.setCell(6, 0, "6");
  t.writeColumnLabels(6);
  EXPECT_EQ(rec.changes.size(), 1U);
}

TEST(TextTableNotifications, ABatchMergesCellsAndLetsCountsThrough) {
  TextTable t(6, 6);
  t.setCell(4, 4, "old");
  Recorder rec;
  rec.attach(t);
  {
    const TextTable::Batch nothing(t);
    t.setCell(4, 4, "old");  // same text: nothing to merge
  }
  EXPECT_TRUE(rec.changes.empty());
  {
    const TextTable::Batch outer(t);
    t.setCell(3, 2, "a");
    {
      const TextTable::Batch inner(t);
      t.setCell(5, 1, "b");
    }
    EXPECT_TRUE(rec.changes.empty()) << "an inner batch sends nothing";
    t.setColCount(3);  // the merged cells go first, then the counts
    t.setCell(Int32Max, 7, "c");
  }
  const std::vector<TableChange> expected = {cellsChange(3, 1, 5, 2),
                                             {TableChange::Kind::Counts, {}},
                                             cellsChange(Int32Max, 7, Int32Max, 7)};
  ASSERT_EQ(rec.changes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(rec.changes[i] == expected[i]) << "change " << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Against the naive model: a fixed-seed random mix of writes, resizes and label runs.

TEST(TextTableModel, RandomOperationsMatchWritingEveryLabel) {
  std::mt19937 rng(20240611);
  const auto pick = [&rng](std::int32_t lo, std::int32_t hi) {
    return lo + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
  };
  const std::string texts[] = {"", "1", "2", "3", "B2", "B4", "x", "1,5", "12"};

  for (int round = 0; round < 40; ++round) {
    const std::string prefix = round % 2 == 0 ? "" : "B";
    TextTable table(11, 11, prefix);
    NaiveTable naive(11, 11, prefix);
    Recorder rec;
    rec.attach(table);

    for (int step = 0; step < 200; ++step) {
      const NaiveTable before = naive;
      rec.changes.clear();
      std::string what;
      switch (pick(0, 5)) {
        case 0:
        case 1: {
          // Header lines more often than the rest: that is where runs and writes meet.
          const std::int32_t c = pick(0, 2) == 0 ? 0 : pick(-2, 16);
          const std::int32_t r = pick(0, 2) == 0 ? 0 : pick(-2, 16);
          const std::string& text = texts[pick(0, 8)];
          what = "setCell " + std::to_string(c) + "," + std::to_string(r) + " '" + text + "'";
          table.setCell(c, r, text);
          naive.setCell(c, r, text);
          break;
        }
        case 2: {
          const std::int32_t n = pick(-3, 16);
          what = "setColCount " + std::to_string(n);
          table.setColCount(n);
          naive.setColCount(n);
          break;
        }
        case 3: {
          const std::int32_t n = pick(-3, 16);
          what = "setRowCount " + std::to_string(n);
          table.setRowCount(n);
          naive.setRowCount(n);
          break;
        }
        case 4: {
          const std::int32_t n = pick(-3, 15);
          what = "writeColumnLabels " + std::to_string(n);
          table.writeColumnLabels(n);
          naive.writeColumnLabels(n);
          break;
        }
        default: {
          const std::int32_t n = pick(-3, 15);
          what = "writeRowLabels " + std::to_string(n);
          table.writeRowLabels(n);
          naive.writeRowLabels(n);
          break;
        }
      }
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": " +
                   what);

      ASSERT_EQ(table.colCount(), naive.cols);
      ASSERT_EQ(table.rowCount(), naive.rows);
      ASSERT_EQ(table.hasHeaderColumn(), naive.headerColumn);
      ASSERT_EQ(table.hasHeaderRow(), naive.headerRow);

      const bool countsChanged = before.cols != naive.cols || before.rows != naive.rows ||
                                 before.headerColumn != naive.headerColumn ||
                                 before.headerRow != naive.headerRow;
      bool countsTold = false;
      bool cellsTold = false;
      for (const TableChange& c : rec.changes) {
        (c.kind == TableChange::Kind::Counts ? countsTold : cellsTold) = true;
      }
      EXPECT_EQ(countsTold, countsChanged);

      for (std::int32_t r = -3; r <= 18; ++r) {
        ASSERT_EQ(readRow(table, r, -3, 18), cellsOfRow(table, r, -3, 18)) << "row " << r;
      }
      bool anyCellChanged = false;
      for (std::int32_t c = -3; c <= 18; ++c) {
        for (std::int32_t r = -3; r <= 18; ++r) {
          ASSERT_EQ(table.cell(c, r), naive.cell(c, r)) << "cell " << c << "," << r;
          if (before.cell(c, r) == naive.cell(c, r)) {
            continue;
          }
          anyCellChanged = true;
          bool covered = false;
          for (const TableChange& ch : rec.changes) {
            covered = covered || (ch.kind == TableChange::Kind::Cells && ch.cells.contains(c, r));
          }
          EXPECT_TRUE(covered) << "no notification covers " << c << "," << r;
        }
      }
      EXPECT_EQ(cellsTold, anyCellChanged);
    }
  }
}

}  // namespace
}  // namespace gauss
