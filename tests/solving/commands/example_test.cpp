/*
 * Checks BeispielClick, which loads a fixed system of three equations into FeldA and FeldB. The
 * tests start from different states, namely five filled equations, three equations already set and
 * headers given up, and compare the result with the same expected system. Observers on FeldA pin
 * the order: first the size is set to three, then the cells are written, and a last run of the
 * routine restores the labels. One test goes on to RechneClick and reads the solution from FeldX.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "solving/commands/gauss_core.h"
#include "tests/solving/core_fixture.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace gauss {
namespace {

using testing::FailingDialog;
using testing::fillFive;

struct Example : ::testing::Test {
  FailingDialog dialog;
  GaussCore core{dialog};

  // Runs before each test body, so a test begins with five labelled equations and a decimal comma.
  Example() {
    core.decimalSeparator().set(',');
    core.FormCreate(nullptr);
  }

  void expectExample() {
    // The system x1 + 2 x2 + 5 x3 = 4, 3 x1 + x2 + 4 x3 = 11, -2 x1 + 5 x2 + 9 x3 = -7.
    const char* a[3][3] = {{"1", "2", "5"}, {"3", "1", "4"}, {"-2", "5", "9"}};
    const char* b[3] = {"4", "11", "-7"};
    for (std::int32_t r = 1; r <= 3; ++r) {
      for (std::int32_t c = 1; c <= 3; ++c) {
        // cell() takes the column first while the literals are written row by row, hence the
        // swapped indices.
        EXPECT_EQ(core.FeldA.cell(c, r), a[r - 1][c - 1]) << c << "," << r;
      }
      EXPECT_EQ(core.FeldB.cell(1, r), b[r - 1]) << r;
    }
    EXPECT_EQ(core.SpinEditN.text(), "3");
    EXPECT_EQ(core.n(), 3);
    EXPECT_EQ(core.FeldA.colCount(), 4);
    EXPECT_EQ(core.FeldA.rowCount(), 4);
    EXPECT_EQ(core.FeldB.rowCount(), 4);
    EXPECT_EQ(core.FeldX.rowCount(), 4);
    for (std::int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(core.FeldA.cell(k, 0), std::to_string(k));
      EXPECT_EQ(core.FeldA.cell(0, k), std::to_string(k));
      EXPECT_EQ(core.FeldB.cell(0, k), "B" + std::to_string(k));
      EXPECT_EQ(core.FeldX.cell(0, k), "X" + std::to_string(k));
    }
  }
};

TEST_F(Example, FromFiveShrinksWritesAndKeepsTheRest) {
  fillFive(core);
  std::vector<TableChange> changes;
  core.FeldA.setObserver([&changes](const TableChange& c) { changes.push_back(c); });

  core.BeispielClick(nullptr);
  expectExample();
  // The tables were cut to three before the first cell was written.
  ASSERT_GE(changes.size(), 3U);
  EXPECT_EQ(changes[0].kind, TableChange::Kind::Counts);
  EXPECT_EQ(changes[1].kind, TableChange::Kind::Counts);
  EXPECT_EQ(changes[2].kind, TableChange::Kind::Cells);
  // Had the cells been written before the resize, this range would have come ahead of the Counts
  // notices.
  EXPECT_EQ(changes[2].cells, (CellRange{1, 1, 1, 1}));

  // Outside rows and columns 1..3, and the whole solution table, keep their texts.
  for (std::int32_t r = 1; r <= 5; ++r) {
    for (std::int32_t c = 1; c <= 5; ++c) {
      if (r > 3 || c > 3) {
        EXPECT_EQ(core.FeldA.cell(c, r), "a" + std::to_string(c) + std::to_string(r));
      }
    }
    if (r > 3) {
      EXPECT_EQ(core.FeldB.cell(1, r), "b" + std::to_string(r));
    }
    EXPECT_EQ(core.FeldX.cell(1, r), "x" + std::to_string(r));
  }
  EXPECT_EQ(core.FeldA.cell(4, 0), "4");
  EXPECT_EQ(core.FeldB.cell(0, 5), "B5");
}

TEST_F(Example, ThenSolveShowsThreeMinusTwoOne) {
  fillFive(core);
  core.BeispielClick(nullptr);
  core.RechneClick(nullptr);
  // The values satisfy the first equation: 3 + 2 * (-2) + 5 * 1 = 4.
  EXPECT_EQ(core.FeldX.cell(1, 1), "3");
  EXPECT_EQ(core.FeldX.cell(1, 2), "-2");
  EXPECT_EQ(core.FeldX.cell(1, 3), "1");
  // Row 4 is hidden at N = 3, and the solve leaves its text alone.
  EXPECT_EQ(core.FeldX.cell(1, 4), "x4");
}

TEST_F(Example, WithThreeAlreadyTheFirstStepRunsNothing) {
  core.SpinEditN.setText("3");
  core.FeldA.setCell(1, 0, "Marke");  // a routine run writes "1" over it
  std::vector<TableChange> changes;
  core.FeldA.setObserver([&changes](const TableChange& c) { changes.push_back(c); });

  core.BeispielClick(nullptr);
  expectExample();
  // Nine cell writes, then the final run puts the label back; no resize at all.
  ASSERT_EQ(changes.size(), 10U);
  EXPECT_EQ(changes[0].cells, (CellRange{1, 1, 1, 1}));
  EXPECT_EQ(changes[8].cells, (CellRange{3, 3, 3, 3}));
  EXPECT_EQ(changes[9].kind, TableChange::Kind::Cells);
  // One notice covers all the column labels although only the marker differed. The row labels were
  // already right, so nothing is told about them.
  EXPECT_EQ(changes[9].cells, (CellRange{1, 0, 3, 0}));
  for (const TableChange& c : changes) {
    EXPECT_EQ(c.kind, TableChange::Kind::Cells);
  }
}

TEST_F(Example, AfterHeadersWereGivenUp) {
  // Headers given up at N = 0 do not come back, yet the example and its labels must land in the
  // same cells.
  core.SpinEditN.setText("0");
  core.BeispielClick(nullptr);
  EXPECT_EQ(core.n(), 3);
  EXPECT_FALSE(core.FeldA.hasHeaderRow());
  EXPECT_FALSE(core.FeldA.hasHeaderColumn());
  EXPECT_EQ(core.FeldA.cell(2, 2), "1");
  EXPECT_EQ(core.FeldA.cell(2, 0), "2");
}

}  // namespace
}  // namespace gauss
