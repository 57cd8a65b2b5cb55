// The solve command: shown results, the pivot test, conversion and dimension errors, faults of
// the arithmetic and of the output step, and a bit-for-bit comparison with an MPFR replay of
// the elimination at the extended format's precision and exponent range.
#include "solving/solve.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "solving/errors.h"
#include "solving/gauss_core.h"
#include "solving/number_text.h"

namespace gauss {
namespace {

using Texts = std::vector<std::string>;
using Rows = std::vector<Texts>;

class RecordingDialog : public ErrorDialog {
 public:
  void showError(std::string_view message) override { messages.emplace_back(message); }
  Texts messages;
};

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
    try {
      core.RechneClick(nullptr);
      ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.text(), c.quoted);
      EXPECT_EQ(std::string(e.what()), "'" + c.quoted + "' ist kein gültiger Gleitkommawert");
    }
    EXPECT_EQ(shown(3), marks(3));
  }
}

TEST_F(SolveTest, ThreadedConversionReportsTheFirstUnreadableCellInReadingOrder) {
  // Above the size solved inside the click the rows are converted on every core, in any
  // order; the cell reported is still the first in reading order.
  const std::int32_t n = SynchronousSolveLimit + 20;
  ASSERT_GT(workersFor(n), 1) << "this machine has one core; the threaded path is not reached";
  core.decimalSeparator().set(',');
  setDimension(n);
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      core.FeldA.setCell(c, r, r == c ? "4" : "0,5");
    }
    core.FeldB.setCell(1, r, "1");
  }
  core.FeldB.setCell(1, 2, "in B");
  core.FeldA.setCell(5, n, "last row");
  core.FeldA.setCell(n, 150, "row 150, last column");
  core.FeldA.setCell(n - 1, 150, "row 150, before it");
  core.FeldA.setCell(1, 151, "row 151");
  markSolution(3);
  for (int attempt = 0; attempt < 5; ++attempt) {
    try {
      core.RechneClick(nullptr);
      ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.text(), "row 150, before it");
    }
  }
  EXPECT_EQ(shown(3), marks(3));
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

TEST_F(SolveTest, MinusTwoIsARangeError) {
  markSolution(1);
  for (const std::int64_t n : {std::int64_t{-2}, std::int64_t{-2147483647} - 1}) {
    SCOPED_TRACE(n);
    setDimension(n);
    ASSERT_EQ(core.n(), n);
    try {
      core.RechneClick(nullptr);
      ADD_FAILURE() << "no range error";
    } catch (const RangeError& e) {
      EXPECT_STREQ(e.what(), "Fehler bei Bereichsprüfung");
    }
    EXPECT_EQ(shown(1), marks(1));
  }
}

TEST_F(SolveTest, LargestDimensionOverflowsOnNPlusOne) {
  markSolution(1);
  EXPECT_THROW(setDimension(2147483647), IntegerOverflowError);
  ASSERT_EQ(core.n(), 2147483647);
  try {
    core.RechneClick(nullptr);
    ADD_FAILURE() << "no integer overflow";
  } catch (const IntegerOverflowError& e) {
    EXPECT_STREQ(e.what(), "Integerüberlauf");
  }
  EXPECT_EQ(shown(1), marks(1));
}

TEST_F(SolveTest, HundredThousandEquationsDoNotFit) {
  if (core.memoryLimit() >= arrayBytes(100000)) {
    GTEST_SKIP() << "this machine could hold the arrays for 100000 equations";
  }
  markSolution(1);
  setDimension(100000);
  try {
    core.RechneClick(nullptr);
    ADD_FAILURE() << "no out-of-memory error";
  } catch (const OutOfMemoryError& e) {
    EXPECT_STREQ(e.what(), "Zu wenig Arbeitsspeicher für 100000 Gleichungen");
  }
  EXPECT_EQ(shown(1), marks(1));
}

TEST_F(SolveTest, MemoryLimitIsCheckedBeforeAllocating) {
  load(exampleSystem, ',');
  markSolution(3);
  core.setMemoryLimit(arrayBytes(3) - 1);
  try {
    core.RechneClick(nullptr);
    ADD_FAILURE() << "no out-of-memory error";
  } catch (const OutOfMemoryError& e) {
    EXPECT_STREQ(e.what(), "Zu wenig Arbeitsspeicher für 3 Gleichungen");
  }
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
    try {
      core.RechneClick(nullptr);
      ADD_FAILURE() << "no overflow error";
    } catch (const OverflowError& e) {
      EXPECT_STREQ(e.what(), "Gleitkommaüberlauf");
    }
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

class ExtendedRange {
 public:
  ExtendedRange() {
    mpfr_set_emin(-16444);  // smallest subnormal 2^-16445 = 0.5 * 2^-16444
    mpfr_set_emax(16384);   // largest finite just below 2^16384
  }
  ~ExtendedRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  ExtendedRange(const ExtendedRange&) = delete;
  ExtendedRange& operator=(const ExtendedRange&) = delete;

 private:
  mpfr_exp_t emin_ = mpfr_get_emin();
  mpfr_exp_t emax_ = mpfr_get_emax();
};

class Mp {
 public:
  Mp() {
    mpfr_init2(v_, 64);
    mpfr_set_zero(v_, 1);
  }
  explicit Mp(long double x) : Mp() { mpfr_set_ld(v_, x, MPFR_RNDN); }
  Mp(const Mp& other) : Mp() { mpfr_set(v_, other.v_, MPFR_RNDN); }
  Mp& operator=(const Mp& other) {
    mpfr_set(v_, other.v_, MPFR_RNDN);
    return *this;
  }
  ~Mp() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  long double value() const { return mpfr_get_ld(v_, MPFR_RNDN); }

 private:
  mpfr_t v_;
};

// r := a op b, one rounding to the extended format.
template <typename Op>
void apply(Op op, Mp& r, const Mp& a, const Mp& b) {
  const int ternary = op(r.get(), a.get(), b.get(), MPFR_RNDN);
  mpfr_subnormalize(r.get(), ternary, MPFR_RNDN);
}

// A decimal text read by MPFR into the extended format.
Mp parse(const std::string& text, char separator) {
  std::string s = text;
  for (char& ch : s) {
    if (ch == separator) {
      ch = '.';
    }
  }
  Mp v;
  char* end = nullptr;
  const int ternary = mpfr_strtofr(v.get(), s.c_str(), &end, 10, MPFR_RNDN);
  mpfr_subnormalize(v.get(), ternary, MPFR_RNDN);
  EXPECT_EQ(*end, '\0') << text;
  return v;
}

enum class Outcome { Solved, NoSolution, Overflow };

struct Replay {
  Outcome outcome = Outcome::Solved;
  std::vector<long double> x;  // 1..n
};

// a, b indexed from 1 like the command's arrays.
Replay replay(std::vector<std::vector<Mp>> a, std::vector<Mp> b, std::size_t n) {
  Mp threshold;
  mpfr_set_str(threshold.get(), "1e-10", 10, MPFR_RNDN);
  Mp one(1.0L);
  Mp product;
  Mp magnitude;
  Mp best;
  mpfr_clear_overflow();
  for (std::size_t i = 1; i <= n; ++i) {
    std::size_t p = i;
    for (std::size_t j = i + 1; j <= n; ++j) {
      if (mpfr_cmpabs(a[j][i].get(), a[p][i].get()) > 0) {
        p = j;
      }
    }
    if (p > i) {
      for (std::size_t k = i; k <= n; ++k) {
        mpfr_swap(a[p][k].get(), a[i][k].get());
      }
      mpfr_swap(b[p].get(), b[i].get());
    }
    if (mpfr_cmpabs(a[i][i].get(), threshold.get()) < 0) {
      return {Outcome::NoSolution, {}};
    }
    Mp f;
    apply(mpfr_div, f, one, a[i][i]);
    for (std::size_t k = i + 1; k <= n; ++k) {
      apply(mpfr_mul, a[i][k], f, a[i][k]);
    }
    apply(mpfr_mul, b[i], f, b[i]);
    for (std::size_t l = i + 1; l <= n; ++l) {
      apply(mpfr_mul, product, b[i], a[l][i]);
      apply(mpfr_sub, b[l], b[l], product);
      for (std::size_t m = i + 1; m <= n; ++m) {
        apply(mpfr_mul, product, a[l][i], a[i][m]);
        apply(mpfr_sub, a[l][m], a[l][m], product);
      }
    }
    if (mpfr_overflow_p() != 0) {
      return {Outcome::Overflow, {}};
    }
  }
  std::vector<Mp> x(n + 1);
  for (std::size_t i = n; i >= 1; --i) {
    x[i] = b[i];
    for (std::size_t j = i + 1; j <= n; ++j) {
      apply(mpfr_mul, product, a[i][j], x[j]);
      apply(mpfr_sub, x[i], x[i], product);
    }
  }
  if (mpfr_overflow_p() != 0) {
    return {Outcome::Overflow, {}};
  }
  Replay result;
  result.x.resize(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    result.x[i] = x[i].value();
  }
  return result;
}

// What FeldX shows for a component: the eight-place rounding replayed in MPFR (narrow to double,
// q := d / s in extended, whole number ties-to-even), then the text written from the whole
// number n = value * 10^8 by decimal digit shifting. nullopt where the rounding fails
// (`fault` says how) or where the text would need the 15-digit cut of digits that are not
// zeros.
enum class OutputFault { None, Overflow, InvalidOperation };

std::optional<std::string> shownText(long double value, char separator, OutputFault& fault) {
  fault = OutputFault::None;
  mpfr_t d;
  mpfr_t s;
  mpfr_t q;
  mpfr_inits2(53, d, s, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(q, 64);
  mpfr_set_ld(d, value, MPFR_RNDN);
  mpfr_set_ui(q, 100000000, MPFR_RNDN);
  mpfr_ui_div(q, 1, q, MPFR_RNDN);  // 10^-8 rounded to extended,
  mpfr_set(s, q, MPFR_RNDN);        // then to double
  std::optional<std::string> text;
  long n = 0;
  if (mpfr_cmpabs_ui(d, 0) > 0 && mpfr_get_exp(d) > 1024) {
    fault = OutputFault::Overflow;
  } else {
    mpfr_div(q, d, s, MPFR_RNDN);
    mpfr_rint(q, q, MPFR_RNDN);
    if (mpfr_fits_slong_p(q, MPFR_RNDN) == 0) {
      fault = OutputFault::InvalidOperation;
    } else {
      n = mpfr_get_si(q, MPFR_RNDN);
    }
  }
  mpfr_clears(d, s, q, static_cast<mpfr_ptr>(nullptr));
  if (fault != OutputFault::None) {
    return std::nullopt;
  }
  if (n == 0) {
    return "0";
  }
  std::string digits =
      std::to_string(n < 0 ? -static_cast<unsigned long>(n) : static_cast<unsigned long>(n));
  const int d10 = static_cast<int>(digits.size()) - 8;  // value = 0.digits * 10^d10
  if (digits.size() > 15) {
    if (digits.find_first_not_of('0', 15) != std::string::npos) {
      return std::nullopt;
    }
    digits.resize(15);
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  const int k = static_cast<int>(digits.size());
  std::string out = n < 0 ? "-" : "";
  if (d10 < -3) {
    out += digits.substr(0, 1);
    if (k > 1) {
      out += separator + digits.substr(1);
    }
    out += "E-" + std::to_string(1 - d10);
  } else if (d10 <= 0) {
    out +=
        "0" + std::string(1, separator) + std::string(static_cast<std::size_t>(-d10), '0') + digits;
  } else if (k <= d10) {
    out += digits + std::string(static_cast<std::size_t>(d10 - k), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(d10)) + separator +
           digits.substr(static_cast<std::size_t>(d10));
  }
  return out;
}

bool sameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;  // sign, exponent, significand; the rest is padding
}

std::string hex(long double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", v);
  return buffer;
}

class ReplayTest : public SolveTest {
 protected:
  // `fromMpfr`: the replay reads the texts itself (and they must read as textToNumber reads
  // them); otherwise it starts from textToNumber's values.
  void check(const System& system, char separator, bool fromMpfr) {
    const ExtendedRange range;
    const std::size_t n = system.b.size();
    const auto order = n + 1;
    std::vector<std::vector<Mp>> ma(order, std::vector<Mp>(order));
    std::vector<Mp> mb(order);
    ExtendedMatrix a;
    ExtendedArray b;
    ExtendedArray x;
    a.resize(order);
    b.resize(order);
    x.resize(order);
    auto read = [&](const std::string& text, Mp& m, Extended& e) {
      e = textToNumber(text, separator);
      if (fromMpfr) {
        m = parse(text, separator);
        EXPECT_TRUE(sameBits(m.value(), e)) << text << ": " << hex(m.value()) << " " << hex(e);
      } else {
        m = Mp(e);
      }
    };
    for (std::size_t r = 1; r <= n; ++r) {
      for (std::size_t c = 1; c <= n; ++c) {
        read(system.a[r - 1][c - 1], ma[r][c], a[r][c]);
      }
      read(system.b[r - 1], mb[r], b[r]);
    }
    const Replay expected = replay(ma, mb, n);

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
      if (solved) {
        backSubstitute(a, b, x, size);
        for (std::size_t i = 1; i <= n; ++i) {
          EXPECT_TRUE(sameBits(x[i], expected.x[i]))
              << "x" << i << ": " << hex(x[i]) << " expected " << hex(expected.x[i]);
        }
      }
    }

    // The command, as the user sees it.
    dialog.messages.clear();
    load(system, separator);
    markSolution(size);
    Texts want = marks(size);
    OutputFault fault = OutputFault::None;
    bool textKnown = true;
    if (expected.outcome == Outcome::Solved) {
      for (std::size_t i = 1; i <= n && fault == OutputFault::None; ++i) {
        const std::optional<std::string> text = shownText(expected.x[i], separator, fault);
        if (fault == OutputFault::None) {
          textKnown = textKnown && text.has_value();
          want[i - 1] = text.value_or("?");
        }
      }
    }
    try {
      core.RechneClick(nullptr);
      EXPECT_EQ(fault, OutputFault::None);
      EXPECT_EQ(expected.outcome == Outcome::NoSolution, !dialog.messages.empty());
    } catch (const InvalidOperationError&) {
      EXPECT_EQ(fault, OutputFault::InvalidOperation);
    } catch (const OverflowError&) {
      EXPECT_TRUE(fault == OutputFault::Overflow || expected.outcome == Outcome::Overflow);
    }
    if (textKnown) {
      EXPECT_EQ(shown(size), want);
    }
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
  mpfr_t v;
  mpfr_t sum;
  mpfr_inits2(256, v, sum, static_cast<mpfr_ptr>(nullptr));
  auto text = [&](mpfr_srcptr value) {
    char* raw = nullptr;
    mpfr_asprintf(&raw, "%.28RNf", value);
    std::string s(raw);
    mpfr_free_str(raw);
    for (char& ch : s) {
      if (ch == '.') {
        ch = separator;
      }
    }
    return s;
  };
  System system;
  for (std::size_t r = 1; r <= n; ++r) {
    Texts row;
    mpfr_set_zero(sum, 1);
    for (std::size_t c = 1; c <= n; ++c) {
      mpfr_set_ui(v, r + c - 1, MPFR_RNDN);
      mpfr_ui_div(v, 1, v, MPFR_RNDN);
      row.push_back(text(v));
      mpfr_mul_ui(v, v, 1000000 + 1111 * c, MPFR_RNDN);
      mpfr_add(sum, sum, v, MPFR_RNDN);
    }
    system.a.push_back(row);
    system.b.push_back(text(sum));
  }
  mpfr_clears(v, sum, static_cast<mpfr_ptr>(nullptr));
  return system;
}

TEST_F(ReplayTest, HilbertMatricesMatchBitForBit) {
  for (std::size_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE("Hilbert n=" + std::to_string(n));
    check(hilbert(n, n % 2 == 0 ? ',' : '.'), n % 2 == 0 ? ',' : '.', false);
  }
}

TEST(PivotThresholdTest, IsTheExtendedValueNearestTenToTheMinusTen) {
  const ExtendedRange range;
  Mp nearest;
  mpfr_set_str(nearest.get(), "1e-10", 10, MPFR_RNDN);
  EXPECT_TRUE(sameBits(nearest.value(), PivotThreshold)) << hex(PivotThreshold);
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
