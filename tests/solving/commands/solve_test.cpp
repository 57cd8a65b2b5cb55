// The solve command: shown results, the pivot test, conversion and dimension errors, faults of
// the arithmetic and of the output step, and a bit-for-bit comparison with the MPFR replay of
// the elimination at the extended format's precision and exponent range (mpfr_reference.h).
#include "solving/commands/solve.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solving/arithmetic/errors.h"
#include "solving/arithmetic/number_text.h"
#include "solving/commands/gauss_core.h"
#include "solving/document/state_lease.h"
#include "tests/solving/error_dialog_stand_ins.h"
#include "tests/solving/expect_gauss_error.h"
#include "tests/solving/hilbert_system.h"
#include "tests/solving/mpfr_reference.h"
#include "tests/solving/refused_threads.h"
#include "tests/solving/same_bits.h"

namespace gauss {
namespace {

using testing::expectGaussError;
using testing::RecordingDialog;
using testing::sameBits;
using Texts = std::vector<std::string>;
using Rows = std::vector<Texts>;

// A system as the user types it: rows of FeldA and the column FeldB.
struct System {
  Rows a;
  Texts b;
};

class SolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installFloatingPointEnvironment();
    core.FormCreate(nullptr);
  }

  void setDimension(std::int64_t n) { core.SpinEditN.setText(std::to_string(n)); }
  // n equations with 4 on the diagonal and 0,5 elsewhere, right side 1, on a comma desktop:
  // 3.5 times the identity plus 0.5 in every entry, which is regular for every n.
  void loadDominantSystem(std::int32_t n) {
    core.decimalSeparator().set(',');
    setDimension(n);
    for (std::int32_t r = 1; r <= n; ++r) {
      for (std::int32_t c = 1; c <= n; ++c) {
        core.FeldA.setCell(c, r, r == c ? "4" : "0,5");
      }
      core.FeldB.setCell(1, r, "1");
    }
  }

  void load(const System& system, char separator) {
    core.decimalSeparator().set(separator);
    setDimension(static_cast<std::int64_t>(system.b.size()));
    for (std::size_t r = 0; r < system.a.size(); ++r) {
      for (std::size_t c = 0; c < system.a[r].size(); ++c) {
        core.FeldA.setCell(static_cast<std::int32_t>(c + 1), static_cast<std::int32_t>(r + 1),
                           system.a[r][c]);
      }
      core.FeldB.setCell(1, static_cast<std::int32_t>(r + 1), system.b[r]);
    }
  }

  // Marks rows 1..n of FeldX so that any write shows.
  void markSolution(std::int32_t n) {
    for (std::int32_t r = 1; r <= n; ++r) {
      core.FeldX.setCell(1, r, "alt" + std::to_string(r));
    }
  }

  Texts shown(std::int32_t n) const {
    Texts texts;
    for (std::int32_t r = 1; r <= n; ++r) {
      texts.push_back(core.FeldX.cell(1, r));
    }
    return texts;
  }

  static Texts marks(std::int32_t n) {
    Texts texts;
    for (std::int32_t r = 1; r <= n; ++r) {
      texts.push_back("alt" + std::to_string(r));
    }
    return texts;
  }

  RecordingDialog dialog;
  GaussCore core{dialog};
};

const System exampleSystem{{{"1", "2", "5"}, {"3", "1", "4"}, {"-2", "5", "9"}}, {"4", "11", "-7"}};

std::string conversionMessage(const std::string& quoted) {
  return "'" + quoted + "' ist kein gültiger Gleitkommawert";
}

// ---------------------------------------------------------------------------------------------
// Shown solutions. Expected texts are hand-derived from the exact solutions.

struct ShownCase {
  const char* input;
  char separator;
  System system;
  Texts expected;
};

TEST_F(SolveTest, ShowsRoundedSolution) {
  const ShownCase cases[] = {
      {"3x=1", ',', {{{"3"}}, {"1"}}, {"0,33333333"}},
      {"3x=1 full stop", '.', {{{"3"}}, {"1"}}, {"0.33333333"}},
      {"-2x=4 (negative pivot)", ',', {{{"-2"}}, {"4"}}, {"-2"}},
      {"2E-10x=1 (pivot above the threshold)", ',', {{{"2E-10"}}, {"1"}}, {"5000000000"}},
      {"1E-10x=1E-10 (pivot equal to the threshold)", ',', {{{"1E-10"}}, {"1E-10"}}, {"1"}},
      {"[[1,1],[-1,1]]x=[2,0] (tie keeps the upper row)",
       ',',
       {{{"1", "1"}, {"-1", "1"}}, {"2", "0"}},
       {"1", "1"}},
      {"[[2.5,1],[1,2]]x=[0,-2]", '.', {{{"2.5", "1"}, {"1", "2"}}, {"0", "-2"}}, {"0.5", "-1.25"}},
      {"example", ',', exampleSystem, {"3", "-2", "1"}},
      {"example full stop", '.', exampleSystem, {"3", "-2", "1"}},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.input);
    load(c.system, c.separator);
    core.RechneClick(nullptr);
    EXPECT_EQ(shown(core.n()), c.expected);
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_TRUE(core.solutionWritten());
  }
}

TEST_F(SolveTest, SeparatorChangeTakesEffectOnTheNextSolve) {
  load({{{"3"}}, {"1"}}, ',');
  core.RechneClick(nullptr);
  ASSERT_EQ(shown(1), Texts{"0,33333333"});
  core.decimalSeparator().set('.');
  EXPECT_EQ(shown(1), Texts{"0,33333333"});  // texts written before stay as they are
  core.FeldB.setCell(1, 1, "2,5");
  EXPECT_THROW(core.RechneClick(nullptr), ConversionError);
  EXPECT_EQ(shown(1), Texts{"0,33333333"});
  // What a screen reader is told of the solve: not the solution, which this one did not write.
  EXPECT_FALSE(core.solutionWritten());
  core.FeldB.setCell(1, 1, "2.5");
  core.RechneClick(nullptr);
  EXPECT_EQ(shown(1), Texts{"0.83333333"});
}

TEST_F(SolveTest, ThresholdTextReadsAsThreshold) {
  // Precondition of the "equal to the threshold" row above.
  EXPECT_EQ(textToNumber("1E-10", ','), PivotThreshold);
}

TEST_F(SolveTest, WorksAboveTenEquations) {
  // Twelve equations x_r = r with a coupling row; the selector allows typing 12.
  System system;
  for (int r = 1; r <= 12; ++r) {
    Texts row(12, "0");
    row[static_cast<std::size_t>(r - 1)] = "2";
    row[0] = r == 1 ? "2" : "1";
    system.a.push_back(row);
    system.b.push_back(std::to_string(r == 1 ? 2 : 1 + 2 * r));
  }
  load(system, ',');
  ASSERT_EQ(core.n(), 12);
  core.RechneClick(nullptr);
  Texts expected;
  for (int r = 1; r <= 12; ++r) {
    expected.push_back(std::to_string(r));
  }
  EXPECT_EQ(shown(12), expected);
}

// ---------------------------------------------------------------------------------------------
// The pivot test: "keine Lösung!" in the dialog, the command ends normally, FeldX keeps its text.

TEST_F(SolveTest, SmallPivotShowsKeineLoesung) {
  const ShownCase cases[] = {
      {"[[1,2],[2,4]]x=[1,2] (second pivot exactly 0)",
       ',',
       {{{"1", "2"}, {"2", "4"}}, {"1", "2"}},
       {}},
      {"1E-11x=1", ',', {{{"1E-11"}}, {"1"}}, {}},
      {"-9,9E-11x=1", ',', {{{"-9,9E-11"}}, {"1"}}, {}},
      {"0x=0", '.', {{{"0"}}, {"0"}}, {}},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.input);
    dialog.messages.clear();
    load(c.system, c.separator);
    markSolution(core.n());
    EXPECT_NO_THROW(core.RechneClick(nullptr));
    EXPECT_EQ(dialog.messages, Texts{"keine Lösung!"});
    EXPECT_EQ(shown(core.n()), marks(core.n()));
  }
}

TEST_F(SolveTest, EarlierResultStaysAfterKeineLoesung) {
  load(exampleSystem, ',');
  core.RechneClick(nullptr);
  ASSERT_EQ(shown(3), (Texts{"3", "-2", "1"}));
  // Third row := first row: singular in the last column.
  core.FeldA.setCell(1, 3, "1");
  core.FeldA.setCell(2, 3, "2");
  core.FeldA.setCell(3, 3, "5");
  core.FeldB.setCell(1, 3, "4");
  core.RechneClick(nullptr);
  EXPECT_EQ(dialog.messages, Texts{"keine Lösung!"});
  EXPECT_EQ(shown(3), (Texts{"3", "-2", "1"}));
  EXPECT_FALSE(core.solutionWritten());
}

// ---------------------------------------------------------------------------------------------
// Cell texts that do not convert: the first one read, FeldA row by row before FeldB, ends the
// command; FeldX is untouched.

struct BadCellCase {
  const char* input;
  std::vector<std::pair<std::pair<int, int>, std::string>> feldA;  // [c, r] -> text
  std::vector<std::pair<int, std::string>> feldB;                  // row -> text
  std::string quoted;
};

TEST_F(SolveTest, FirstUnreadableCellEndsCommand) {
  const BadCellCase cases[] = {
      {"FeldA[2,3] empty", {{{2, 3}, ""}}, {}, ""},
      {"FeldB[1,2] blank", {}, {{2, " "}}, " "},
      {"FeldA[3,1] '1.5' with comma", {{{3, 1}, "1.5"}}, {}, "1.5"},
      {"row 1 is read before row 2", {{{1, 2}, "a"}, {{2, 1}, "b"}}, {}, "b"},
      {"FeldA is read before FeldB", {{{3, 3}, "a"}}, {{1, "b"}}, "a"},
  };
  for (const BadCellCase& c : cases) {
    SCOPED_TRACE(c.input);
    load(exampleSystem, ',');
    for (const auto& [cell, text] : c.feldA) {
      core.FeldA.setCell(cell.first, cell.second, text);
    }
    for (const auto& [row, text] : c.feldB) {
      core.FeldB.setCell(1, row, text);
    }
    markSolution(3);
    const std::optional<ConversionError> error = expectGaussError<ConversionError>(
        [&] { core.RechneClick(nullptr); }, conversionMessage(c.quoted));
    EXPECT_EQ(error ? error->text() : "(no conversion error)", c.quoted);
    EXPECT_EQ(shown(3), marks(3));
  }
}

TEST_F(SolveTest, ThreadedConversionReportsTheFirstUnreadableCellInReadingOrder) {
  // Above the size solved inside the click the rows are converted on every core, in any
  // order; the cell reported is still the first in reading order.
  const std::int32_t n = SynchronousSolveLimit + 20;
  ASSERT_GT(workersFor(n), 1) << "this machine has one core; the threaded path is not reached";
  loadDominantSystem(n);
  core.FeldB.setCell(1, 2, "in B");
  core.FeldA.setCell(5, n, "last row");
  core.FeldA.setCell(n, 150, "row 150, last column");
  core.FeldA.setCell(n - 1, 150, "row 150, before it");
  core.FeldA.setCell(1, 151, "row 151");
  markSolution(3);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::optional<ConversionError> error = expectGaussError<ConversionError>(
        [&] { core.RechneClick(nullptr); }, conversionMessage("row 150, before it"));
    EXPECT_EQ(error ? error->text() : "(no conversion error)", "row 150, before it");
  }
  EXPECT_EQ(shown(3), marks(3));
}

TEST_F(SolveTest, ProgressCountsTheConversionThenTheElimination) {
  // A threaded solve reports every converted row and every eliminated column; the progress
  // moves from 0 through the conversion's share to the end.
  const std::int32_t n = SynchronousSolveLimit + 20;
  loadDominantSystem(n);
  SolveJob job = core.beginSolve().value();
  EliminationMonitor monitor;
  EXPECT_EQ(solveProgress(monitor, n), 0);
  job.compute(monitor);
  EXPECT_EQ(monitor.rowsConverted.load(), n);
  EXPECT_EQ(solveProgress(monitor, n), SolveProgressSteps);
  core.endSolve(job);
}

TEST_F(SolveTest, OneTeamConvertsAndEliminates) {
  // The threads the command decided on are started once for the conversion and the
  // elimination together, and the solution is the one the window's thread alone computes.
  const std::int32_t n = SynchronousSolveLimit + 20;
  ASSERT_GT(workersFor(n), 1) << "this machine has one core; the threaded path is not reached";
  loadDominantSystem(n);
  constexpr int Plenty = 1000;
  std::vector<std::string> threaded;
  {
    SolveJob job = core.beginSolve().value();
    EliminationMonitor monitor;
    const testing::RefusedThreads counted(Plenty);
    job.compute(monitor);
    EXPECT_EQ(Plenty - testing::threadsAllowed.load(), workersFor(n) - 1);
    ASSERT_EQ(job.outcome(), SolveJob::Outcome::Solved);
    threaded = job.texts();
    core.endSolve(job);
  }
  SolveJob job = core.beginSolve().value();
  EliminationMonitor monitor;
  job.compute(monitor, 1);
  ASSERT_EQ(job.outcome(), SolveJob::Outcome::Solved);
  EXPECT_EQ(job.texts(), threaded);
  core.endSolve(job);
}

TEST(SolveProgress, WeighsEachPhaseByItsWork) {
  struct Case {
    std::int32_t n, rows, columns;
    int progress;
  };
  // Conversion: 25 n^2 of the total; elimination: sum of (n - j)^2 up to the column reached.
  // N = 3000: 2.25e8 of 2.25e8 + 8.9955e9; half the columns: 7.87e9 of the elimination.
  for (const Case c : {Case{3000, 0, 0, 0}, Case{3000, 1500, 0, 12}, Case{3000, 3000, 0, 24},
                       Case{3000, 3000, 1500, 878}, Case{3000, 3000, 3000, 1000},
                       Case{301, 301, 0, 200}, Case{1, 1, 0, 1000}, Case{0, 0, 0, 0}}) {
    EliminationMonitor monitor;
    monitor.rowsConverted = c.rows;
    monitor.columnsDone = c.columns;
    EXPECT_EQ(solveProgress(monitor, c.n), c.progress)
        << "n " << c.n << ", rows " << c.rows << ", columns " << c.columns;
  }
}

TEST_F(SolveTest, CellsOutsideTheSystemAreNeverRead) {
  load({{{"1", "1"}, {"-1", "1"}}, {"2", "0"}}, ',');
  for (int k = 0; k <= 3; ++k) {
    core.FeldA.setCell(k, 0, "x");  // header row, labels overwritten
    core.FeldA.setCell(0, k, "x");  // header column
    core.FeldA.setCell(3, k, "x");  // column N+1
    core.FeldA.setCell(k, 3, "x");  // row N+1
    core.FeldB.setCell(0, k, "x");
    core.FeldB.setCell(2, k, "x");
  }
  core.FeldB.setCell(1, 0, "x");
  core.FeldB.setCell(1, 3, "x");
  core.FeldX.setCell(1, 3, "x");
  core.RechneClick(nullptr);
  EXPECT_EQ(shown(3), (Texts{"1", "1", "x"}));
}

// ---------------------------------------------------------------------------------------------
// Dimensions outside 1..10 and systems too large for the machine.

TEST_F(SolveTest, ZeroAndMinusOneReadAndWriteNothing) {
  for (const std::int64_t n : {0, -1}) {
    SCOPED_TRACE(n);
    setDimension(n);
    ASSERT_EQ(core.n(), n);
    core.FeldA.setCell(1, 1, "x");
    core.FeldA.setCell(0, 0, "x");
    core.FeldB.setCell(1, 0, "x");
    core.FeldB.setCell(1, 1, "x");
    markSolution(2);
    EXPECT_NO_THROW(core.RechneClick(nullptr));
    EXPECT_EQ(shown(2), marks(2));
    EXPECT_TRUE(dialog.messages.empty());
  }
}

TEST_F(SolveTest, RefusedWithoutAWordWhileACommandHoldsTheState) {
  // As dispatch() refuses the click: no job, no error, no solution written.
  loadDominantSystem(3);
  markSolution(3);
  for (const StateLease::Kind kind : {StateLease::Reading, StateLease::Writing}) {
    SCOPED_TRACE(kind);
    const StateLease lease(kind);
    EXPECT_FALSE(core.beginSolve().has_value());
    EXPECT_NO_THROW(core.RechneClick(nullptr));
    EXPECT_EQ(shown(3), marks(3));
    EXPECT_FALSE(core.solutionWritten());
  }
  EXPECT_TRUE(dialog.messages.empty());
  core.RechneClick(nullptr);
  EXPECT_TRUE(core.solutionWritten());
}

TEST_F(SolveTest, MinusTwoIsARangeError) {
  markSolution(1);
  for (const std::int64_t n : {std::int64_t{-2}, std::int64_t{-2147483647} - 1}) {
    SCOPED_TRACE(n);
    setDimension(n);
    ASSERT_EQ(core.n(), n);
    expectGaussError<RangeError>([&] { core.RechneClick(nullptr); }, "Fehler bei Bereichsprüfung");
    EXPECT_EQ(shown(1), marks(1));
  }
}

TEST_F(SolveTest, LargestDimensionOverflowsOnNPlusOne) {
  markSolution(1);
  EXPECT_THROW(setDimension(2147483647), IntegerOverflowError);
  ASSERT_EQ(core.n(), 2147483647);
  expectGaussError<IntegerOverflowError>([&] { core.RechneClick(nullptr); }, "Integerüberlauf");
  EXPECT_EQ(shown(1), marks(1));
}

TEST_F(SolveTest, HundredThousandEquationsDoNotFit) {
  if (core.memoryLimit() >= arrayBytes(100000)) {
    GTEST_SKIP() << "this machine could hold the arrays for 100000 equations";
  }
  markSolution(1);
  setDimension(100000);
  expectGaussError<OutOfMemoryError>([&] { core.RechneClick(nullptr); },
                                     "Zu wenig Arbeitsspeicher für 100000 Gleichungen");
  EXPECT_EQ(shown(1), marks(1));
}

TEST_F(SolveTest, MemoryLimitIsCheckedBeforeAllocating) {
  load(exampleSystem, ',');
  markSolution(3);
  core.setMemoryLimit(arrayBytes(3) - 1);
  expectGaussError<OutOfMemoryError>([&] { core.RechneClick(nullptr); },
                                     "Zu wenig Arbeitsspeicher für 3 Gleichungen");
  EXPECT_EQ(shown(3), marks(3));
  core.setMemoryLimit(arrayBytes(3));
  core.RechneClick(nullptr);
  EXPECT_EQ(shown(3), (Texts{"3", "-2", "1"}));
}

TEST(ArrayBytes, CountsAAndXAndB) {
  constexpr std::uint64_t e = sizeof(Extended);
  EXPECT_EQ(arrayBytes(-1), 0U);
  EXPECT_EQ(arrayBytes(0), 3 * e);         // 1x1, 1, 1
  EXPECT_EQ(arrayBytes(3), (16 + 8) * e);  // 4x4, 4, 4
  EXPECT_EQ(arrayBytes(100000), (100001ULL * 100001ULL + 2 * 100001ULL) * e);
  // (2^31)^2 entries of 16 bytes do not fit 64 bits: saturated, never wrapped to a small value.
  EXPECT_EQ(arrayBytes(2147483646), UINT64_MAX);
  EXPECT_EQ(arrayBytes(std::int64_t{1} << 40), UINT64_MAX);
}

// A solve inside the click makes no thread, so it asks room for no stack: N = 5 must not be
// refused where 8 MB of address space are left (ulimit -v).
TEST(WorkspaceBytes, CountsStacksOnlyForASolveBesideTheWindow) {
  constexpr std::uint64_t Stack = std::uint64_t{8} << 20;
  EXPECT_LT(workspaceBytes(5, workersFor(5)), std::uint64_t{1} << 20);
  EXPECT_LT(workspaceBytes(SynchronousSolveLimit, 1), std::uint64_t{1} << 20);
  EXPECT_GE(workspaceBytes(SynchronousSolveLimit + 1, 4), 4 * Stack);
}

// ---------------------------------------------------------------------------------------------
// Faults of the arithmetic (overflow of the extended range) and of the output step.

TEST_F(SolveTest, OverflowDuringSolveLeavesFeldXUnchanged) {
  const ShownCase cases[] = {
      {"elimination: 1E4932 + 1E4932", ',', {{{"1", "1E4932"}, {"-1", "1E4932"}}, {"1", "1"}}, {}},
      {"normalisation: 1E-10x=1E4932", ',', {{{"1E-10"}}, {"1E4932"}}, {}},
      {"back substitution: 0 - 1E4932 * -2", '.', {{{"1", "1E4932"}, {"0", "1"}}, {"0", "-2"}}, {}},
      // Column 1 overflows in column 3 and leaves a zero pivot in column 2: the overflow must
      // be reported, not "keine Lösung!".
      {"overflow before a zero pivot",
       ',',
       {{{"1", "0", "1E4932"}, {"-1", "0", "1E4932"}, {"0", "0", "1"}}, {"1", "1", "1"}},
       {}},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.input);
    load(c.system, c.separator);
    markSolution(core.n());
    expectGaussError<OverflowError>([&] { core.RechneClick(nullptr); }, "Gleitkommaüberlauf");
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_EQ(shown(core.n()), marks(core.n()));
  }
  // Nothing of the fault carries over into the next solve.
  load(exampleSystem, ',');
  core.RechneClick(nullptr);
  EXPECT_EQ(shown(3), (Texts{"3", "-2", "1"}));
}

TEST_F(SolveTest, OutputFaultKeepsEarlierRowsWritten) {
  // x = (0,5, b2): the second component cannot be shown.
  const System tooLarge{{{"1", "0"}, {"0", "1"}}, {"0,5", "1E15"}};
  load(tooLarge, ',');
  markSolution(2);
  EXPECT_THROW(core.RechneClick(nullptr), InvalidOperationError);
  EXPECT_EQ(shown(2), (Texts{"0,5", "alt2"}));

  const System beyondDouble{{{"1", "0"}, {"0", "1"}}, {"0,5", "1E400"}};
  load(beyondDouble, ',');
  markSolution(2);
  EXPECT_THROW(core.RechneClick(nullptr), OverflowError);
  EXPECT_EQ(shown(2), (Texts{"0,5", "alt2"}));
}

// ---------------------------------------------------------------------------------------------
// MPFR replay: the same operations in the same order, each rounded to a 64-bit significand,
// to nearest-even, in the extended exponent range with subnormals.

using Outcome = reference::SolveReplay::Outcome;
using Fault = reference::EightPlaces::Fault;

// The extended real nearest a cell text, read by MPFR.
long double referenceValue(const std::string& text, char separator) {
  std::string decimal = text;
  for (char& ch : decimal) {
    if (ch == separator) {
      ch = '.';
    }
  }
  const std::optional<long double> value = reference::nearestExtended(decimal);
  EXPECT_TRUE(value.has_value()) << text << " is beyond the extended range";
  return value.value_or(0);
}

class ReplayTest : public SolveTest {
 protected:
  // `fromMpfr`: the replay reads the texts itself (and they must read as textToNumber reads
  // them); otherwise it starts from textToNumber's values.
  void check(const System& system, char separator, bool fromMpfr) {
    const std::size_t n = system.b.size();
    const auto order = n + 1;
    std::vector<std::vector<long double>> ra(n, std::vector<long double>(n));
    std::vector<long double> rb(n);
    ExtendedMatrix a;
    ExtendedArray b;
    ExtendedArray x;
    a.resize(order);
    b.resize(order);
    x.resize(order);
    auto read = [&](const std::string& text, long double& r, Extended& e) {
      e = textToNumber(text, separator);
      if (fromMpfr) {
        r = referenceValue(text, separator);
        EXPECT_TRUE(sameBits(r, e)) << text;
      } else {
        r = e;
      }
    };
    for (std::size_t r = 1; r <= n; ++r) {
      for (std::size_t c = 1; c <= n; ++c) {
        read(system.a[r - 1][c - 1], ra[r - 1][c - 1], a[r][c]);
      }
      read(system.b[r - 1], rb[r - 1], b[r]);
    }
    const reference::SolveReplay expected = reference::replaySolve(ra, rb);

    // The arithmetic, bit for bit.
    const auto size = static_cast<std::int32_t>(n);
    if (expected.outcome == Outcome::Overflow) {
      auto solve = [&] {
        if (eliminate(a, b, size)) {
          backSubstitute(a, b, x, size);
        }
      };
      EXPECT_THROW(solve(), OverflowError);
    } else {
      const bool solved = eliminate(a, b, size);
      ASSERT_EQ(solved, expected.outcome == Outcome::Solved);
      // Without a solution there is nothing to substitute: the outcome above was the check.
      if (solved) {
        backSubstitute(a, b, x, size);
        for (std::size_t i = 1; i <= n; ++i) {
          EXPECT_TRUE(sameBits(x[i], expected.x[i - 1])) << "x" << i;
        }
      }
    }

    // The command, as the user sees it: the rows up to the first whose rounding fails get the
    // text of their eight-place rounding, the others keep their marks.
    dialog.messages.clear();
    load(system, separator);
    markSolution(size);
    Texts want = marks(size);
    Fault fault = Fault::None;
    if (expected.outcome == Outcome::Solved) {
      for (std::size_t i = 0; i < n && fault == Fault::None; ++i) {
        const reference::EightPlaces rounded =
            reference::referenceRoundToEightPlaces(expected.x[i]);
        fault = rounded.fault;
        if (fault == Fault::None) {
          want[i] = reference::referenceNumberText(rounded.value, separator);
        }
      }
    }
    try {
      core.RechneClick(nullptr);
      EXPECT_EQ(fault, Fault::None);
      EXPECT_EQ(expected.outcome == Outcome::NoSolution, !dialog.messages.empty());
    } catch (const InvalidOperationError&) {
      EXPECT_EQ(fault, Fault::InvalidOperation);
    } catch (const OverflowError&) {
      EXPECT_TRUE(fault == Fault::Overflow || expected.outcome == Outcome::Overflow);
    }
    EXPECT_EQ(shown(size), want);
  }
};

std::string decimalCell(std::mt19937_64& random, char separator) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::string text = pick(0, 1) == 0 ? "-" : "";
  switch (pick(0, 2)) {
    case 0:  // small integers: many equal magnitudes, so ties in the pivot search
      text += std::to_string(pick(0, 4));
      break;
    case 1:  // short decimals, mostly not representable in binary
      text += std::to_string(pick(0, 99)) + separator + std::to_string(pick(1, 999));
      break;
    default:  // small exponents
      text += std::to_string(pick(1, 9)) + separator + std::to_string(pick(0, 9)) + "E" +
              std::to_string(pick(-3, 3));
      break;
  }
  return text;
}

TEST_F(ReplayTest, RandomSystemsMatchBitForBit) {
  std::mt19937_64 random(20240613);
  for (std::size_t n = 1; n <= 12; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      const char separator = trial % 2 == 0 ? ',' : '.';
      System system;
      system.a.assign(n, Texts(n));
      system.b.resize(n);
      for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
          system.a[r][c] = decimalCell(random, separator);
        }
        system.b[r] = decimalCell(random, separator);
      }
      SCOPED_TRACE("n=" + std::to_string(n) + " trial " + std::to_string(trial));
      check(system, separator, true);
    }
  }
}

TEST_F(ReplayTest, NamedSystemsMatchBitForBit) {
  check(exampleSystem, ',', true);
  check({{{"1", "1"}, {"-1", "1"}}, {"2", "0"}}, ',', true);
  // Ties in every column, with inexact entries.
  check({{{"0,1", "0,3", "0,7"}, {"-0,1", "0,3", "-0,7"}, {"0,1", "-0,3", "0,2"}},
         {"0,9", "0,4", "0,6"}},
        ',', true);
  check({{{"1", "1E4932"}, {"-1", "1E4932"}}, {"1", "1"}}, '.', true);
  // x1 = b1 - 1E13*x2 + 1E13*x3 - x4 with x2 = x3: the partial sums pass through 1E12, where
  // the extended grid is 2^-24, so the order of the subtractions shows in the eighth decimal.
  check({{{"1", "1E13", "-1E13", "1"},
          {"0", "1", "0", "0"},
          {"0", "0", "1", "0"},
          {"0", "0", "0", "1"}},
         {"0,123456789", "0,1", "0,1", "0,3"}},
        ',', true);
}

// Hilbert matrices H[r][c] = 1/(r+c-1), as 28-decimal texts, with b = H * x for
// x[c] = 1000000 + 1111 * c. Their condition grows so fast that the solution is shown with
// visible rounding errors in its last decimals, so a change in the order of operations shows in
// the printed digits; from N = 9 on a pivot falls below the threshold.
System hilbert(std::size_t n, char separator) {
  testing::HilbertTexts h = testing::hilbertTexts(
      n, separator, [](std::size_t c) { return static_cast<unsigned long>(1000000 + 1111 * c); });
  return {std::move(h.a), std::move(h.b)};
}

TEST_F(ReplayTest, HilbertMatricesMatchBitForBit) {
  for (std::size_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE("Hilbert n=" + std::to_string(n));
    check(hilbert(n, n % 2 == 0 ? ',' : '.'), n % 2 == 0 ? ',' : '.', false);
  }
}

TEST(PivotThresholdTest, IsTheExtendedValueNearestTenToTheMinusTen) {
  EXPECT_TRUE(sameBits(*reference::nearestExtended("1e-10"), PivotThreshold));
}

// ---------------------------------------------------------------------------------------------
// Property: for diagonally dominant systems with an integer solution the shown texts are that
// solution, and reproduce b within the eight-place rounding.

TEST_F(SolveTest, DiagonallyDominantSystemsReproduceB) {
  std::mt19937_64 random(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (const int n : {1, 2, 3, 4, 7, 12, 25, 60}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    std::vector<std::vector<long long>> a(static_cast<std::size_t>(n),
                                          std::vector<long long>(static_cast<std::size_t>(n)));
    std::vector<long long> x(static_cast<std::size_t>(n));
    for (auto& v : x) {
      v = pick(-50, 50);
    }
    System system;
    for (std::size_t r = 0; r < a.size(); ++r) {
      long long off = 0;
      for (std::size_t c = 0; c < a.size(); ++c) {
        if (c != r) {
          a[r][c] = pick(-9, 9);
          off += std::llabs(a[r][c]);
        }
      }
      a[r][r] = (pick(0, 1) == 0 ? -1 : 1) * (off + pick(1, 9));
      long long rhs = 0;
      Texts row;
      for (std::size_t c = 0; c < a.size(); ++c) {
        rhs += a[r][c] * x[c];
        row.push_back(std::to_string(a[r][c]));
      }
      system.a.push_back(row);
      system.b.push_back(std::to_string(rhs));
    }
    const char separator = n % 2 == 0 ? ',' : '.';
    load(system, separator);
    core.RechneClick(nullptr);
    Texts expected;
    for (const long long v : x) {
      expected.push_back(std::to_string(v));
    }
    EXPECT_EQ(shown(n), expected);
    for (std::size_t r = 0; r < a.size(); ++r) {
      long double residual = 0;
      long double scale = 0;
      for (std::size_t c = 0; c < a.size(); ++c) {
        const Extended shownX =
            textToNumber(core.FeldX.cell(1, static_cast<std::int32_t>(c + 1)), separator);
        residual += static_cast<long double>(a[r][c]) * shownX;
        scale += std::fabs(static_cast<long double>(a[r][c]));
      }
      residual -= textToNumber(system.b[r], separator);
      EXPECT_LE(std::fabs(residual), scale * 1e-8L) << "row " << r + 1;
    }
  }
}

}  // namespace
}  // namespace gauss
