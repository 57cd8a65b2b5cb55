/*
 * Checks how the text in SpinEditN drives the size, the labels and the header flags of the three
 * tables of a GaussCore. A test types, steps, sets or leaves the selector and then reads n(), the
 * counts and the cell texts back, with observers counting what the tables report. The rule behind
 * the tests is that the counts only bound the visible part: texts beyond them stay stored, and a
 * run with N >= 1 overwrites the labels 1..N but no other cell. FormCreate brings the tables from
 * their creation size of 11 to five equations, so a test that starts from five calls it first. The
 * last test replays random actions against simple models of the tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "solving/arithmetic/errors.h"
#include "solving/commands/gauss_core.h"
#include "tests/solving/core_fixture.h"
#include "tests/solving/error_dialog_stand_ins.h"
#include "tests/solving/expect_gauss_error.h"
#include "tests/solving/naive_table.h"

namespace gauss {
namespace {

using testing::expectGaussError;
using testing::FailingDialog;
using testing::fillFive;
using testing::NaiveTable;

// The lowest N a text can give. N + 1 does not overflow at this end of the range, so the sizes are
// cut to their minimum and no error is raised.
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// GoogleTest builds a new fixture for each test, so no table text carries over. dialog must stay
// declared before core, which is constructed from it, because members are initialised in
// declaration order.
struct Core : ::testing::Test {
  FailingDialog dialog;
  GaussCore core{dialog};
  // The order A, B, X matters: the random test picks a table and its model by the same index.
  TextTable* tables[3] = {&core.FeldA, &core.FeldB, &core.FeldX};

  // Every cell of a table in [-1, 14] x [-1, 14], enough to see hidden texts beyond N = 12.
  static std::vector<std::string> snapshot(const TextTable& t) {
    // The 16 x 16 = 256 texts go in column by column, so (c, r) sits at index (c + 1) * 16 + r + 1
    // and two snapshots compare with ==.
    std::vector<std::string> cells;
    for (std::int32_t c = -1; c <= 14; ++c) {
      for (std::int32_t r = -1; r <= 14; ++r) {
        cells.push_back(t.cell(c, r));
      }
    }
    return cells;
  }

  // The sizes and labels for n >= 1 equations, headers present.
  void expectSizedAndLabelled(std::int32_t n) {
    // For n = 5 this wants FeldA at 6 x 6 and the other two at 2 x 6; the extra row and column
    // hold the labels.
    EXPECT_EQ(core.n(), n);
    EXPECT_EQ(core.FeldA.colCount(), n + 1);
    EXPECT_EQ(core.FeldA.rowCount(), n + 1);
    for (const TextTable* t : {&core.FeldB, &core.FeldX}) {
      EXPECT_EQ(t->colCount(), 2);
      EXPECT_EQ(t->rowCount(), n + 1);
    }
    // Labels beyond n are left unchecked, since a table that was larger before still stores them
    // there.
    for (std::int32_t k = 1; k <= n; ++k) {
      EXPECT_EQ(core.FeldA.cell(k, 0), std::to_string(k));
      EXPECT_EQ(core.FeldA.cell(0, k), std::to_string(k));
      EXPECT_EQ(core.FeldB.cell(0, k), "B" + std::to_string(k));
      EXPECT_EQ(core.FeldX.cell(0, k), "X" + std::to_string(k));
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Creation and start-up

TEST_F(Core, CreatedWithTheCreationSizesAndNoRoutineRun) {
  // Without FormCreate the selector already shows 5 while n() is 0 and the tables have 11 rows, so
  // the three agree only after a run.
  EXPECT_EQ(core.n(), 0);
  EXPECT_EQ(core.SpinEditN.text(), "5");
  EXPECT_EQ(core.FeldA.colCount(), 11);
  EXPECT_EQ(core.FeldA.rowCount(), 11);
  for (const TextTable* t : {&core.FeldB, &core.FeldX}) {
    EXPECT_EQ(t->colCount(), 2);
    EXPECT_EQ(t->rowCount(), 11);
  }
  for (const TextTable* t : tables) {
    EXPECT_TRUE(t->hasHeaderRow());
    EXPECT_TRUE(t->hasHeaderColumn());
    for (const std::string& text : snapshot(*t)) {
      EXPECT_EQ(text, "");
    }
  }
}

// Looks beyond the labels at the whole window, to prove that the run writes nothing else: the
// corner (0, 0) and the body cells stay empty.
TEST_F(Core, StartUpSizesAndLabelsForFive) {
  core.FormCreate(nullptr);
  expectSizedAndLabelled(5);
  for (std::int32_t c = -1; c <= 14; ++c) {
    for (std::int32_t r = -1; r <= 14; ++r) {
      const bool rowLabel = c == 0 && r >= 1 && r <= 5;
      const bool colLabel = r == 0 && c >= 1 && c <= 5;
      if (!colLabel && !rowLabel) {
        EXPECT_EQ(core.FeldA.cell(c, r), "") << c << "," << r;
      }
      // FeldB and FeldX have row labels only, so their cells (1..5, 0) must be empty although
      // FeldA carries labels there.
      if (!rowLabel) {
        EXPECT_EQ(core.FeldB.cell(c, r), "") << c << "," << r;
        EXPECT_EQ(core.FeldX.cell(c, r), "") << c << "," << r;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Typed texts

TEST_F(Core, TypedTexts) {
  // The expected count is max(n, 0) + 1: 12 gives 13, while 0 and -3 both give 1.
  struct Row {
    const char* text;
    std::int32_t n;
    std::int32_t count;  // FeldA's column and row count, FeldB's and FeldX's row count
    bool headers;        // all four headers that can be given up
  };
  // A leading blank and the hexadecimal prefix are read, so "$A" is 10. A trailing blank, a lone
  // sign, a trailing comma, a word or a number one above the 32-bit maximum gives N = 1. Zero and
  // negative numbers are taken as they are.
  const Row rows[] = {
      {"1", 1, 2, true},    {"10", 10, 11, true},
      {"12", 12, 13, true}, {" 7", 7, 8, true},
      {"$A", 10, 11, true}, {"-", 1, 2, true},
      {"+", 1, 2, true},    {"1,", 1, 2, true},
      {"Wort", 1, 2, true}, {"2147483648", 1, 2, true},
      {"7 ", 1, 2, true},   {"0", 0, 1, false},
      {"-3", -3, 1, false}, {"-2147483648", Int32Min, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("text '") + row.text + "'");
    // Each row needs its own core, because headers given up by a text such as "0" do not come back
    // with a later text.
    FailingDialog d;
    GaussCore c(d);
    c.FormCreate(nullptr);
    c.SpinEditN.setText(row.text);
    // The selector keeps the text as typed even where N falls back to 1.
    EXPECT_EQ(c.SpinEditN.text(), row.text);
    EXPECT_EQ(c.n(), row.n);
    EXPECT_EQ(c.FeldA.colCount(), row.count);
    EXPECT_EQ(c.FeldA.rowCount(), row.count);
    EXPECT_EQ(c.FeldB.rowCount(), row.count);
    EXPECT_EQ(c.FeldX.rowCount(), row.count);
    EXPECT_EQ(c.FeldB.colCount(), 2);
    EXPECT_EQ(c.FeldX.colCount(), 2);
    // FeldA's column count falls to 1 together with N, whereas FeldB and FeldX stay at two columns
    // and so keep their label column, as checked below.
    EXPECT_EQ(c.FeldA.hasHeaderColumn(), row.headers);
    for (const TextTable* t : {&c.FeldA, &c.FeldB, &c.FeldX}) {
      EXPECT_EQ(t->hasHeaderRow(), row.headers);
    }
    EXPECT_TRUE(c.FeldB.hasHeaderColumn());
    EXPECT_TRUE(c.FeldX.hasHeaderColumn());
    // FormCreate has already written the labels 1..5, so the highest stored label is 12 for "12"
    // but still 5 for "1" or "-3". The cell after it must be empty.
    const std::int32_t labelled = std::max(row.n, 5);
    EXPECT_EQ(c.FeldA.cell(labelled, 0), std::to_string(labelled));
    EXPECT_EQ(c.FeldB.cell(0, labelled), "B" + std::to_string(labelled));
    EXPECT_EQ(c.FeldA.cell(labelled + 1, 0), "");
    EXPECT_EQ(c.FeldX.cell(0, labelled + 1), "");
  }
}

// The empty text is the special case: the selector itself is changed to 3, whereas other
// unreadable texts stay as typed and give N = 1.
TEST_F(Core, EmptyTextBecomesThree) {
  core.FormCreate(nullptr);
  core.SpinEditN.setText("");
  EXPECT_EQ(core.SpinEditN.text(), "3");
  expectSizedAndLabelled(3);
}

TEST_F(Core, TypingOneThenZeroShowsEarlierTextsAgain) {
  core.FormCreate(nullptr);
  fillFive(core);
  const auto a = snapshot(core.FeldA);
  const auto b = snapshot(core.FeldB);
  const auto x = snapshot(core.FeldX);
  // Typing "10" passes through "1", which cuts the tables to one equation for a moment. Texts
  // outside that size have to survive this run.
  core.SpinEditN.setText("1");
  expectSizedAndLabelled(1);
  EXPECT_EQ(core.FeldX.cell(1, 1), "x1");
  EXPECT_EQ(core.FeldA.cell(5, 5), "a55");
  core.SpinEditN.setText("10");
  expectSizedAndLabelled(10);
  for (std::int32_t r = 1; r <= 5; ++r) {
    for (std::int32_t c = 1; c <= 5; ++c) {
      EXPECT_EQ(core.FeldA.cell(c, r), "a" + std::to_string(c) + std::to_string(r));
    }
    EXPECT_EQ(core.FeldB.cell(1, r), "b" + std::to_string(r));
  }
  // Back to five: every cell as before, with the labels 6..10 hidden but kept.
  core.SpinEditN.setText("5");
  EXPECT_EQ(core.FeldA.cell(10, 0), "10");
  EXPECT_EQ(core.FeldX.cell(0, 10), "X10");
  // These labels are the only trace of the detour over ten. Blanking them makes the cells read as
  // if never written, so whole snapshots can be compared; setCell reaches them although they lie
  // beyond the present counts.
  for (std::int32_t k = 6; k <= 10; ++k) {
    core.FeldA.setCell(k, 0, "");
    core.FeldA.setCell(0, k, "");
    core.FeldB.setCell(0, k, "");
    core.FeldX.setCell(0, k, "");
  }
  EXPECT_EQ(snapshot(core.FeldA), a);
  EXPECT_EQ(snapshot(core.FeldB), b);
  EXPECT_EQ(snapshot(core.FeldX), x);
}

TEST_F(Core, TwelveThenLeaveHidesElevenAndTwelve) {
  core.FormCreate(nullptr);
  core.SpinEditN.setText("12");
  expectSizedAndLabelled(12);
  core.FeldA.setCell(12, 12, "a1212");
  // Leaving brings the value into 1..10 and runs the routine again, so 12 becomes 10. The texts of
  // rows and columns 11 and 12 are hidden, not deleted.
  core.SpinEditN.leave();
  EXPECT_EQ(core.SpinEditN.text(), "10");
  expectSizedAndLabelled(10);
  EXPECT_EQ(core.FeldA.cell(11, 0), "11");
  EXPECT_EQ(core.FeldA.cell(0, 12), "12");
  EXPECT_EQ(core.FeldB.cell(0, 12), "B12");
  EXPECT_EQ(core.FeldA.cell(12, 12), "a1212");
}

TEST_F(Core, ZeroGivesUpHeadersAndOneMakesLabelsEditable) {
  core.FormCreate(nullptr);
  core.SpinEditN.setText("0");
  EXPECT_EQ(core.n(), 0);
  EXPECT_EQ(core.FeldA.colCount(), 1);
  EXPECT_EQ(core.FeldA.rowCount(), 1);
  EXPECT_FALSE(core.FeldA.hasHeaderColumn());
  EXPECT_FALSE(core.FeldA.hasHeaderRow());
  EXPECT_FALSE(core.FeldB.hasHeaderRow());
  EXPECT_FALSE(core.FeldX.hasHeaderRow());
  EXPECT_TRUE(core.FeldB.hasHeaderColumn());

  core.SpinEditN.leave();
  EXPECT_EQ(core.SpinEditN.text(), "1");
  EXPECT_EQ(core.n(), 1);
  EXPECT_EQ(core.FeldA.colCount(), 2);
  EXPECT_EQ(core.FeldA.rowCount(), 2);
  EXPECT_EQ(core.FeldA.cell(1, 0), "1");
  EXPECT_EQ(core.FeldA.cell(0, 1), "1");
  // The headers do not return with the second row and column, so FeldA's label cells now count as
  // body cells. FeldB lost only its header row: (1, 0) is body there, (0, 1) is not.
  EXPECT_TRUE(core.FeldA.isBodyCell(1, 0));
  EXPECT_TRUE(core.FeldA.isBodyCell(0, 1));
  EXPECT_TRUE(core.FeldA.isBodyCell(0, 0));
  EXPECT_EQ(core.FeldB.cell(0, 1), "B1");
  EXPECT_FALSE(core.FeldB.isBodyCell(0, 1));
  EXPECT_TRUE(core.FeldB.isBodyCell(1, 0));

  // The user edits a former label; the next run with N >= 1 writes the label over it again.
  core.FeldA.setCell(1, 0, "2,5");
  EXPECT_EQ(core.FeldA.cell(1, 0), "2,5");
  core.SpinEditN.setText("5");
  EXPECT_EQ(core.FeldA.cell(1, 0), "1");
  EXPECT_FALSE(core.FeldA.hasHeaderRow());
  EXPECT_FALSE(core.FeldB.hasHeaderRow());
}

// ---------------------------------------------------------------------------------------------
// Overflow and the limits of the 32-bit range

TEST_F(Core, MaximumOverflowsWithNAssignedAndTablesUnchanged) {
  core.FormCreate(nullptr);
  fillFive(core);
  std::vector<std::vector<std::string>> before;
  for (const TextTable* t : tables) {
    before.push_back(snapshot(*t));
  }
  // Counting starts after fillFive, so its own writes are not included.
  int changes = 0;
  for (TextTable* t : tables) {
    t->setObserver([&changes](const TableChange&) { ++changes; });
  }
  // N + 1 does not fit into 32 bits here. The checks below pin the order of the steps: N and the
  // selector's text are already set when the error is raised, and no table has been touched yet.
  expectGaussError<IntegerOverflowError>([&] { core.SpinEditN.setText("2147483647"); },
                                         "Integerüberlauf");
  EXPECT_EQ(core.n(), 2147483647);
  EXPECT_EQ(core.SpinEditN.text(), "2147483647");
  EXPECT_EQ(changes, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(snapshot(*tables[i]), before[i]);
    EXPECT_EQ(tables[i]->rowCount(), 6);
  }
  EXPECT_EQ(core.FeldA.colCount(), 6);

  // A failed run must not block the next one: leaving corrects the value to 10 and the tables are
  // sized as usual.
  core.SpinEditN.leave();
  EXPECT_EQ(core.SpinEditN.text(), "10");
  expectSizedAndLabelled(10);
}

TEST_F(Core, LargestNAndBackMatchesLabelsWrittenOneByOne) {
  // The largest N for which N + 1 still fits, so the counts reach 2147483647.
  constexpr std::int32_t Big = 2147483646;
  core.FormCreate(nullptr);
  fillFive(core);
  // Texts the run must overwrite, and one just beyond its reach.
  core.FeldA.setCell(1000, 0, "vorher");
  core.FeldB.setCell(0, Big, "vorher");
  core.FeldX.setCell(0, Big + 1, "jenseits");
  int changes = 0;
  for (TextTable* t : tables) {
    t->setObserver([&changes](const TableChange&) { ++changes; });
  }
  core.SpinEditN.setText("2147483646");
  EXPECT_EQ(core.n(), Big);
  EXPECT_EQ(core.FeldA.colCount(), Big + 1);
  EXPECT_EQ(core.FeldA.rowCount(), Big + 1);
  EXPECT_EQ(core.FeldB.rowCount(), Big + 1);
  EXPECT_LE(changes, 10);  // one notification per resize and per label run, not per label

  // The last visible corner; the shrink to five has to hide this text and keep it, which the
  // samples check.
  core.FeldA.setCell(Big, Big, "ecke");
  core.SpinEditN.setText("5");
  expectSizedAndLabelled(5);

  struct Sample {
    const TextTable* table;
    std::int32_t col;
    std::int32_t row;
    const char* text;
  };
  // Two thousand million labels cannot all be read back, so single cells stand for them: both ends
  // of the label runs, the cells just past them, and body texts the run must leave alone.
  const Sample samples[] = {
      {&core.FeldA, 6, 0, "6"},
      {&core.FeldA, 0, 6, "6"},
      {&core.FeldA, 1000, 0, "1000"},
      {&core.FeldA, 123456789, 0, "123456789"},
      {&core.FeldA, 0, Big, "2147483646"},
      {&core.FeldA, Big, 0, "2147483646"},
      {&core.FeldA, Big + 1, 0, ""},
      {&core.FeldA, 0, Big + 1, ""},
      {&core.FeldA, Big, Big, "ecke"},
      {&core.FeldA, 3, 3, "a33"},
      {&core.FeldA, 0, 0, ""},
      {&core.FeldB, 0, 99999, "B99999"},
      {&core.FeldB, 0, Big, "B2147483646"},
      {&core.FeldB, 1, 0, ""},
      {&core.FeldB, 1, 5, "b5"},
      {&core.FeldX, 0, 2000000000, "X2000000000"},
      {&core.FeldX, 0, Big + 1, "jenseits"},
      {&core.FeldX, 1, 1, "x1"},
  };
  for (const Sample& s : samples) {
    EXPECT_EQ(s.table->cell(s.col, s.row), s.text) << s.col << "," << s.row;
  }
}

// ---------------------------------------------------------------------------------------------
// What runs and what the views are told

TEST_F(Core, StepsAtTheEndsAndAnUnchangedValueRunNothing) {
  // A routine run would write the label "1" over the marker.
  const auto expectNoRun = [this](const char* what) {
    EXPECT_EQ(core.FeldA.cell(1, 0), "Marke") << what;
    // Written again so that one failed check does not make the following ones fail as well.
    core.FeldA.setCell(1, 0, "Marke");
  };
  core.SpinEditN.setText("10");
  core.FeldA.setCell(1, 0, "Marke");
  core.SpinEditN.stepUp();
  expectNoRun("up at 10");
  // This run itself replaces the marker by "1", so the marker has to be set anew before the next
  // step is tried.
  core.SpinEditN.setText("1");
  core.FeldA.setCell(1, 0, "Marke");
  core.SpinEditN.stepDown();
  expectNoRun("down at 1");
  core.SpinEditN.setText("3");
  core.FeldA.setCell(1, 0, "Marke");
  core.SpinEditN.setValue(3);
  expectNoRun("set value 3 at 3");
  core.SpinEditN.leave();
  expectNoRun("leave at 3");
  // The counter-check: going from 3 to 4 does run the routine and wipes the marker, which proves
  // that the marker can reveal a run.
  core.SpinEditN.stepUp();
  EXPECT_EQ(core.FeldA.cell(1, 0), "1");
  EXPECT_EQ(core.n(), 4);
}

TEST_F(Core, NotificationsOfTheRoutine) {
  core.FormCreate(nullptr);
  std::vector<TableChange> a;
  std::vector<TableChange> b;
  std::vector<TableChange> x;
  core.FeldA.setObserver([&a](const TableChange& c) { a.push_back(c); });
  core.FeldB.setObserver([&b](const TableChange& c) { b.push_back(c); });
  core.FeldX.setObserver([&x](const TableChange& c) { x.push_back(c); });
  const auto isCells = [](const TableChange& c, CellRange r) {
    return c.kind == TableChange::Kind::Cells && c.cells == r;
  };

  core.SpinEditNChange(nullptr);  // unchanged N: nothing visible changes, nothing is told
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(x.empty());

  core.SpinEditN.setText("7");
  ASSERT_EQ(a.size(), 4U);
  // FeldA changes its column count and its row count, hence two notices, and both come before the
  // labels. FeldB and FeldX change only their row count.
  EXPECT_EQ(a[0].kind, TableChange::Kind::Counts);
  EXPECT_EQ(a[1].kind, TableChange::Kind::Counts);
  // A range reads first column, first row, last column, last row. The whole run 1..7 is told
  // although the labels 1..5 were there before.
  EXPECT_TRUE(isCells(a[2], {1, 0, 7, 0}));
  EXPECT_TRUE(isCells(a[3], {0, 1, 0, 7}));
  for (const auto* v : {&b, &x}) {
    ASSERT_EQ(v->size(), 2U);
    EXPECT_EQ((*v)[0].kind, TableChange::Kind::Counts);
    EXPECT_TRUE(isCells((*v)[1], {0, 1, 0, 7}));
  }

  // Shrinking to 5 writes labels that are already there.
  a.clear();
  b.clear();
  x.clear();
  core.SpinEditN.setText("5");
  ASSERT_EQ(a.size(), 2U);
  EXPECT_EQ(a[0].kind, TableChange::Kind::Counts);
  EXPECT_EQ(a[1].kind, TableChange::Kind::Counts);
  ASSERT_EQ(b.size(), 1U);
  ASSERT_EQ(x.size(), 1U);
}

// The routine against the naive tables, for random selector texts and writes in between.
TEST_F(Core, RandomRunsAndWritesMatchTheNaiveRoutine) {
  NaiveTable a(11, 11);
  NaiveTable b(2, 11, "B");
  NaiveTable xt(2, 11, "X");
  // The routine spelled out cell by cell. For n <= 0 the label loop does nothing, and n stays
  // within -3..15 here, so n + 1 cannot overflow.
  const auto naiveRoutine = [&](std::int32_t n) {
    a.setColCount(n + 1);
    a.setRowCount(n + 1);
    for (std::int32_t k = 1; k <= n; ++k) {
      a.setCell(k, 0, std::to_string(k));
      a.setCell(0, k, std::to_string(k));
    }
    xt.setRowCount(n + 1);
    xt.writeRowLabels(n);
    b.setRowCount(n + 1);
    b.writeRowLabels(n);
  };
  core.FormCreate(nullptr);
  naiveRoutine(5);

  // The fixed seed makes a failing step repeatable. The C++ standard fixes the sequence of mt19937
  // but not the results of uniform_int_distribution, so pick() takes a remainder instead.
  std::mt19937 rng(7);
  const auto pick = [&rng](std::int32_t lo, std::int32_t hi) {
    // For pick(-3, 15) the remainder by 19 is 0..18, which gives -3..15 with both ends included.
    return lo + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
  };
  for (int step = 0; step < 400; ++step) {
    const std::int32_t op = pick(0, 5);
    if (op == 0) {
      const std::int32_t n = pick(-3, 15);
      // Read before setText, since a text equal to the current one runs nothing and the model must
      // then stand still too.
      const bool runs = core.SpinEditN.text() != std::to_string(n);
      core.SpinEditN.setText(std::to_string(n));
      if (runs) {
        naiveRoutine(n);
      }
    } else if (op == 1) {
      core.SpinEditNChange(nullptr);  // unchanged text, run directly as the example does
      // A direct run restores labels that random writes have replaced, so the model has to run as
      // well even though N is the same.
      naiveRoutine(core.SpinEditN.value());
    } else {
      const std::int32_t which = pick(0, 2);
      // Half of the picks force the coordinate to 0, so that label cells are hit often; the others
      // also reach cells outside the tables.
      const std::int32_t c = pick(0, 1) == 0 ? 0 : pick(-1, 16);
      const std::int32_t r = pick(0, 1) == 0 ? 0 : pick(-1, 16);
      const std::string text = "t" + std::to_string(step);
      tables[which]->setCell(c, r, text);
      (which == 0 ? a : which == 1 ? b : xt).setCell(c, r, text);
    }
    SCOPED_TRACE("step " + std::to_string(step));
    // Everything is compared after each step, and ASSERT ends the test at the first difference, as
    // later steps would only repeat it.
    for (std::int32_t i = 0; i < 3; ++i) {
      const NaiveTable& m = i == 0 ? a : i == 1 ? b : xt;
      ASSERT_EQ(tables[i]->colCount(), m.cols);
      ASSERT_EQ(tables[i]->rowCount(), m.rows);
      ASSERT_EQ(tables[i]->hasHeaderRow(), m.headerRow);
      ASSERT_EQ(tables[i]->hasHeaderColumn(), m.headerColumn);
      for (std::int32_t c = -1; c <= 17; ++c) {
        for (std::int32_t r = -1; r <= 17; ++r) {
          ASSERT_EQ(tables[i]->cell(c, r), m.cell(c, r)) << "table " << i << " " << c << "," << r;
        }
      }
    }
  }
}

}  // namespace
}  // namespace gauss
