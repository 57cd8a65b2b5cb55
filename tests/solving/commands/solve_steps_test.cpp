// The way of a solve: every column's scheme bit for bit against the tests' plain elimination
// order, the failures where that order fails, the texts equal to what the solve writes into
// FeldX; the shortest digits against MPFR; the residual and the condition estimate against
// exact MPFR values on known systems.
#include "solving/commands/solve_steps.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "solving/arithmetic/errors.h"
#include "solving/arithmetic/number_text.h"
#include "solving/commands/gauss_core.h"
#include "tests/solving/error_dialog_stand_ins.h"
#include "tests/solving/hilbert_system.h"
#include "tests/solving/mpfr_reference.h"
#include "tests/solving/plain_elimination.h"
#include "tests/solving/same_bits.h"

namespace gauss {
namespace {

using testing::RecordingDialog;
using testing::sameBits;
using Texts = std::vector<std::string>;
using Rows = std::vector<Texts>;
using Kind = StepsFailure::Kind;
using Operation = StepsFailure::Operation;

// Holds texts and not numbers, because reading the cells is part of what is tested. a is stored
// row by row, and the size of b gives n.
struct System {
  Rows a;
  Texts b;
};

// The defaults describe a system that solves, so only a failing case fills in the last fields.
struct Case {
  const char* name;
  System system;
  Kind failure = Kind::None;
  std::int32_t failureColumn = 0;  // NoPivot, Overflow: the column; 0 in back substitution
  std::int32_t failureRow = 0;     // Overflow: the operation's row; Rounding: the component
  Operation operation = Operation::None;
};

// n equations of small random numbers: many exchanges, ties among the integers.
System randomSystem(std::int32_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto cell = [&] {
    std::string text = pick(0, 1) == 0 ? "-" : "";
    // Half of the entries are integers from -4 to 4, which makes zeros and equal magnitudes in a
    // column likely.
    if (pick(0, 1) == 0) {
      return text + std::to_string(pick(0, 4));
    }
    // The fraction is not padded with zeros: 12 and 7 give "12,7", not "12,007".
    return text + std::to_string(pick(0, 99)) + "," + std::to_string(pick(1, 999));
  };
  System system;
  for (std::int32_t r = 0; r < n; ++r) {
    Texts row;
    for (std::int32_t c = 0; c < n; ++c) {
      row.push_back(cell());
    }
    system.a.push_back(row);
    system.b.push_back(cell());
  }
  return system;
}

// H[r][c] = 1/(r+c-1) as 28-decimal texts, b = H * (1, ..., 1) likewise.
System hilbert(std::size_t n) {
  testing::HilbertTexts h = testing::hilbertTexts(n, ',', [](std::size_t) { return 1UL; });
  return {std::move(h.a), std::move(h.b)};
}

// The list is built once, on the first call. The texts use the decimal comma, which is why "1.5"
// is the cell that cannot be read. The threshold cases enclose the smallest accepted pivot: a
// column whose largest magnitude is 5E-11 has none, while 2E-10 is accepted. In
// second_pivot_exactly_zero, row 2 is the pivot row and scales to 1, 2, which leaves 2 - 1 * 2 = 0
// for column 2.
const std::vector<Case>& cases() {
  // The overflow cases pass the largest extended value, about 1.19E4932, at different places.
  // Scaling forms 1E4930 / 2E-10 = 5E4939, the row update forms 1E4932 + 1E4932, and back
  // substitution forms 1E4000 * 1E1000. In overflow_after_a_column the first column is finished
  // before the second one fails.
  static const std::vector<Case> all = {
      {"example", {{{"1", "2", "5"}, {"3", "1", "4"}, {"-2", "5", "9"}}, {"4", "11", "-7"}}},
      {"one_equation", {{{"3"}}, {"1"}}},
      // |1| = |-1|: the upper row stays the pivot row.
      {"tie_keeps_upper_row", {{{"1", "1"}, {"-1", "1"}}, {"2", "0"}}},
      // Rows 2 and 3 tie below a smaller first entry: row 2 is taken.
      {"tie_below_takes_upper",
       {{{"0,5", "1", "0"}, {"2", "1", "1"}, {"-2", "3", "1"}}, {"1", "2", "3"}}},
      {"exchange_in_every_column",
       {{{"0", "0", "1"}, {"0", "1", "2"}, {"1", "2", "3"}}, {"1", "2", "3"}}},
      {"second_pivot_exactly_zero", {{{"1", "2"}, {"2", "4"}}, {"1", "2"}}, Kind::NoPivot, 2},
      {"first_column_below_threshold",
       {{{"1E-11", "1"}, {"-5E-11", "2"}}, {"1", "1"}},
       Kind::NoPivot,
       1},
      {"pivot_just_above_threshold", {{{"2E-10"}}, {"1"}}},
      {"overflow_scaling_the_pivot_row",
       {{{"2E-10", "1E4930"}, {"0", "1"}}, {"1", "1"}},
       Kind::Overflow,
       1,
       1,
       Operation::Scaling},
      {"overflow_updating_a_row",
       {{{"1", "1E4932"}, {"-1", "1E4932"}}, {"0", "1"}},
       Kind::Overflow,
       1,
       2,
       Operation::Update},
      {"overflow_after_a_column",
       {{{"1", "0", "0"}, {"0", "1", "1E4932"}, {"0", "-1", "1E4932"}}, {"1", "1", "1"}},
       Kind::Overflow,
       2,
       3,
       Operation::Update},
      {"overflow_in_back_substitution",
       {{{"1", "1E4000"}, {"0", "1"}}, {"0", "1E1000"}},
       Kind::Overflow,
       0,
       1,
       Operation::BackSubstitution},
      {"denormals", {{{"1", "1E-4940"}, {"1E-4945", "1"}}, {"1E-4941", "1"}}},
      // Products that underflow to denormals and to zero in the row updates.
      {"denormal_products", {{{"1", "1E-4930"}, {"1E-4930", "1"}}, {"1E-4935", "1"}}},
      {"too_large_for_the_rounding",
       {{{"1", "0"}, {"0", "1"}}, {"5", "92233720369"}},
       Kind::Rounding,
       0,
       2},
      {"beyond_the_double_range", {{{"1"}}, {"1E400"}}, Kind::Rounding, 0, 1},
      {"cell_not_a_number", {{{"1", "2"}, {"1.5", "4"}}, {"1", "2"}}, Kind::Conversion, 1, 2},
      {"empty_right_hand_side", {{{"1", "2"}, {"3", "4"}}, {"1", ""}}, Kind::Conversion, 1, 2},
      {"random_8", randomSystem(8, 1)},
      {"random_10", randomSystem(10, 2)},
      {"hilbert_8", hilbert(8)},
      {"hilbert_10_fails", hilbert(10), Kind::NoPivot, 10},
      // Above the detailed sizes: only the summary, the same values.
      {"random_12", randomSystem(12, 3)},
      {"random_40", randomSystem(40, 4)},
  };
  return all;
}

// Each system is loaded into the tables of a real core, so that computeSolveSteps and the solve
// command work from the same cells.
class SolveStepsTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Comes first because the comparisons bit for bit depend on the floating-point settings in
    // force.
    installFloatingPointEnvironment();
    core.FormCreate(nullptr);
    core.decimalSeparator().set(',');
  }

  void load(const System& system) {
    // Sizes the tables before the cells are filled. The typed text also accepts sizes above 10,
    // such as 40; leave() is not called, as it would cut N back to 10.
    core.SpinEditN.setText(std::to_string(system.b.size()));
    for (std::size_t r = 0; r < system.a.size(); ++r) {
      for (std::size_t c = 0; c < system.a[r].size(); ++c) {
        core.FeldA.setCell(static_cast<std::int32_t>(c + 1), static_cast<std::int32_t>(r + 1),
                           system.a[r][c]);
      }
      core.FeldB.setCell(1, static_cast<std::int32_t>(r + 1), system.b[r]);
      // Marks a cell that no solve has written yet; the test looks for this text in the rows left
      // without a result.
      core.FeldX.setCell(1, static_cast<std::int32_t>(r + 1), "alt");
    }
  }

  RecordingDialog dialog;
  GaussCore core{dialog};
};

// The scheme keeps the right-hand side as column n + 1. Bits are compared because == takes 0 and
// -0 for equal. A failed ASSERT leaves only this function, and the calling test goes on.
void expectSameScheme(const Scheme& scheme, const ExtendedMatrix& a, const ExtendedArray& b,
                      std::int32_t n) {
  ASSERT_EQ(scheme.n, n);
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      EXPECT_TRUE(sameBits(scheme.at(r, c), a[static_cast<std::size_t>(r)][c])) << r << "," << c;
    }
    EXPECT_TRUE(sameBits(scheme.at(r, n + 1), b[static_cast<std::size_t>(r)])) << "b" << r;
  }
}

// Compares one system's steps with three other ways to the result: the plain elimination, the MPFR
// replay and the solve command. The command runs last, so that FeldX still holds the marker
// wherever the command itself wrote nothing.
TEST_P(SolveStepsTest, FollowsThePlainOrderBitForBit) {
  const Case& c = GetParam();
  load(c.system);
  const auto n = static_cast<std::int32_t>(c.system.b.size());
  const auto size = static_cast<std::size_t>(n);
  EliminationMonitor monitor;
  const SolveSteps steps = computeSolveSteps(core.FeldA, core.FeldB, n, ',', monitor);
  EXPECT_EQ(steps.failure.kind, c.failure) << steps.failure.message;
  // The scheme after each column is kept up to n = 10 only, so the comparisons of schemes below
  // skip larger systems.
  EXPECT_EQ(steps.detailed(), n <= 10);

  // The tests' plain order on the same texts, looked at after every column.
  ExtendedMatrix a;
  ExtendedArray b;
  // These two are indexed from 1 and leave entry 0 unused, hence size + 1.
  a.resize(size + 1);
  b.resize(size + 1);
  bool readable = true;
  // The values as read, indexed from 0. plainEliminate changes a and b in place, while the replay
  // further down needs the original numbers.
  std::vector<std::vector<long double>> ra(size, std::vector<long double>(size));
  std::vector<long double> rb(size);
  // Reads the whole of A before b, the same order as the steps do, so that both stop at the same
  // unreadable cell.
  try {
    for (std::size_t r = 1; r <= size; ++r) {
      for (std::size_t k = 1; k <= size; ++k) {
        a[r][k] = ra[r - 1][k - 1] = textToNumber(c.system.a[r - 1][k - 1], ',');
      }
    }
    for (std::size_t r = 1; r <= size; ++r) {
      b[r] = rb[r - 1] = textToNumber(c.system.b[r - 1], ',');
    }
  } catch (const ConversionError& e) {
    // Without numbers there is nothing to eliminate, so the message, the row and the text of the
    // cell are all that is compared.
    readable = false;
    EXPECT_EQ(steps.failure.message, e.message());
    ASSERT_TRUE(steps.failure.cell.has_value());
    EXPECT_EQ(steps.failure.cell->row, c.failureRow);
    EXPECT_EQ(steps.failure.cell->text, e.text());
  }
  if (readable) {
    if (steps.detailed()) {
      ASSERT_TRUE(steps.initial.has_value());
      expectSameScheme(*steps.initial, a, b, n);
    }
    int exchanges = 0;
    // The callback below runs after each finished column, so this ends as the number of finished
    // columns, and a failure belongs to the next one. In second_pivot_exactly_zero column 1 is
    // finished and the failure is in column 2.
    std::size_t columns = 0;
    const reference::PlainOutcome outcome =
        reference::plainEliminate(a, b, n, &exchanges, [&](std::size_t column) {
          columns = column;
          if (!steps.detailed()) {
            return;
          }
          ASSERT_LT(column - 1, steps.columns.size());
          const ColumnStep& step = steps.columns[column - 1];
          ASSERT_TRUE(step.after.has_value()) << "column " << column;
          SCOPED_TRACE("after column " + std::to_string(column));
          expectSameScheme(*step.after, a, b, n);
        });
    EXPECT_EQ(static_cast<int>(steps.exchanges.size()), exchanges);
    EXPECT_EQ(steps.columnsDone, static_cast<std::int32_t>(columns));
    switch (outcome) {
      case reference::PlainOutcome::NoPivot:
        EXPECT_EQ(steps.failure.kind, Kind::NoPivot);
        EXPECT_EQ(steps.failure.column, static_cast<std::int32_t>(columns + 1));
        EXPECT_EQ(steps.failure.message, "keine Lösung!");
        break;
      case reference::PlainOutcome::Overflow:
        EXPECT_EQ(steps.failure.kind, Kind::Overflow);
        EXPECT_EQ(steps.failure.column, static_cast<std::int32_t>(columns + 1));
        break;
      case reference::PlainOutcome::Eliminated:
        // The plain order has finished its columns here, so an overflow reported by the steps can
        // only come from back substitution, which is marked by column 0.
        if (steps.failure.kind == Kind::Overflow) {
          EXPECT_EQ(steps.failure.column, 0);
        }
        break;
    }
    // The expected place is also fixed by hand in the case, so agreement with the plain
    // elimination alone is not enough.
    if (c.failure == Kind::NoPivot || c.failure == Kind::Overflow) {
      EXPECT_EQ(steps.failure.column, c.failureColumn);
    }
    if (c.failure == Kind::Overflow || c.failure == Kind::Rounding) {
      EXPECT_EQ(steps.failure.row, c.failureRow);
      EXPECT_EQ(steps.failure.operation, c.operation);
    }
    // The solution against the MPFR replay of the whole solve.
    const reference::SolveReplay replay = reference::replaySolve(ra, rb);
    // Compared only where the replay itself reaches a solution; for the other outcomes it offers
    // no x.
    if (replay.outcome == reference::SolveReplay::Outcome::Solved) {
      ASSERT_EQ(steps.x.size(), size);
      for (std::size_t i = 0; i < size; ++i) {
        EXPECT_TRUE(sameBits(steps.x[i], replay.x[i])) << "x" << i + 1;
      }
    }
  }
  if (steps.detailed() && c.failure != Kind::Conversion) {
    // Each column's own record: the pivot search's row and the pivot as the scheme before holds
    // it, the reciprocal of the pivot.
    for (const ColumnStep& step : steps.columns) {
      // The rows above the diagonal have already served as pivot rows, so the search may not
      // return one of them.
      EXPECT_GE(step.pivotRow, step.column);
      EXPECT_TRUE(sameBits(step.largestMagnitude, std::fabs(step.pivot)));
      // A column with a stored scheme is complete: the reciprocal was formed and each row below
      // the diagonal updated. For n = 3 that is two updates in column 1 and none in column 3.
      if (step.after) {
        EXPECT_TRUE(sameBits(step.reciprocal, 1.0L / step.pivot));
        EXPECT_EQ(step.updates.size(), static_cast<std::size_t>(n - step.column));
      }
    }
  }

  // What the solve itself writes into FeldX.
  std::string thrown;
  try {
    core.RechneClick(nullptr);
  } catch (const GaussError& e) {
    thrown = e.message();
  }
  // A missing pivot is reported through the dialog and throws nothing. Unreadable cells, overflow
  // and rounding failures arrive as a GaussError, whose message must be the one the steps
  // recorded.
  switch (steps.failure.kind) {
    case Kind::None:
      EXPECT_EQ(thrown, "");
      EXPECT_TRUE(dialog.messages.empty());
      break;
    case Kind::NoPivot:
      EXPECT_EQ(dialog.messages, Texts{"keine Lösung!"});
      break;
    default:
      EXPECT_EQ(thrown, steps.failure.message);
  }
  for (std::int32_t r = 1; r <= n; ++r) {
    const auto i = static_cast<std::size_t>(r - 1);
    // A solve that fails while turning results into texts may already have written the first ones.
    // Rows covered by steps.texts must match it, and the rows after them must still hold the
    // marker.
    EXPECT_EQ(core.FeldX.cell(1, r), i < steps.texts.size() ? steps.texts[i] : "alt") << r;
  }
  if (steps.failure.kind == Kind::None) {
    EXPECT_EQ(steps.texts.size(), size);
    EXPECT_TRUE(steps.residual.has_value());
  }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// a new case has to be named accordingly.
INSTANTIATE_TEST_SUITE_P(Systems, SolveStepsTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

TEST(SolveSteps, ExampleReadsAsTheWorkedExampleTells) {
  installFloatingPointEnvironment();
  RecordingDialog dialog;
  GaussCore core(dialog);
  core.FormCreate(nullptr);
  core.decimalSeparator().set(',');
  core.BeispielClick(nullptr);
  EliminationMonitor monitor;
  const SolveSteps steps = computeSolveSteps(core.FeldA, core.FeldB, 3, ',', monitor);
  // A row by row, then b; each cell's text with its value.
  ASSERT_EQ(steps.read.size(), 12U);
  // With three cells to a row, index 3 is the first cell of row 2 and index 11 the last of b; 9 +
  // 3 makes the 12 entries.
  EXPECT_EQ(steps.read[3].text, "3");
  EXPECT_EQ(steps.read[3].col, 1);
  EXPECT_EQ(steps.read[3].row, 2);
  EXPECT_TRUE(steps.read[11].rightHandSide);
  EXPECT_TRUE(sameBits(steps.read[11].value, -7.0L));
  ASSERT_EQ(steps.columns.size(), 3U);
  // Column 1 holds 1, 3 and -2, so row 2 has the largest magnitude.
  EXPECT_EQ(steps.columns[0].pivotRow, 2);
  EXPECT_TRUE(sameBits(steps.columns[0].pivot, 3.0L));
  // Column 2 picks the row with 17/3 over the one with 5/3; the last pivot is 4/17.
  EXPECT_TRUE(sameBits(std::fabs(steps.columns[1].pivot), 17.0L / 3));
  EXPECT_TRUE(sameBits(steps.smallestPivot->magnitude, std::fabs(steps.columns[2].pivot)));
  // The pivots have the magnitudes 3, 17/3 and 4/17, which puts the smallest in column 3 and the
  // largest in column 2.
  EXPECT_EQ(steps.smallestPivot->column, 3);
  EXPECT_EQ(steps.largestPivot->column, 2);
  EXPECT_EQ(steps.texts, (Texts{"3", "-2", "1"}));
  ASSERT_EQ(steps.back.size(), 3U);
  // Back substitution begins with the last unknown. The entry at index 2 is therefore x1, which
  // needs the two terms for x2 and x3.
  EXPECT_EQ(steps.back[0].unknown, 3);
  EXPECT_EQ(steps.back[2].terms.size(), 2U);
}

TEST(SolveSteps, StopsWhenCancelled) {
  installFloatingPointEnvironment();
  RecordingDialog dialog;
  GaussCore core(dialog);
  core.FormCreate(nullptr);
  core.BeispielClick(nullptr);
  EliminationMonitor monitor;
  // Set before the call, so the test needs no second thread. The result must be marked as
  // cancelled and carry no texts.
  monitor.cancelled = true;
  const SolveSteps steps = computeSolveSteps(core.FeldA, core.FeldB, 3, ',', monitor);
  EXPECT_TRUE(steps.cancelled);
  EXPECT_TRUE(steps.texts.empty());
}

// ---------------------------------------------------------------------------------------------
// The digits of a step's value: the shortest decimal that MPFR reads back to the same 80 bits,
// with no shorter one on either side of the value.

std::string cSyntax(std::string text) {
  // Works on its own copy of the text: "-1,5E-5" becomes "-1.5e-5", and characters other than the
  // comma and E stay.
  for (char& ch : text) {
    ch = ch == ',' ? '.' : ch == 'E' ? 'e' : ch;
  }
  return text;
}

// The value rounded to `digits` significant digits towards `rounding`, as C text.
std::string mpfrDigits(long double v, int digits, mpfr_rnd_t rounding) {
  mpfr_t m;
  // 64 bits is the full significand of an x87 extended number, so the value enters MPFR without
  // rounding.
  mpfr_init2(m, 64);
  mpfr_set_ld(m, v, MPFR_RNDN);
  char* raw = nullptr;
  // The e format prints one digit before the point and the given number after it, hence digits -
  // 1. RD rounds down and RU up; a mode other than MPFR_RNDD is treated as up.
  mpfr_asprintf(&raw, rounding == MPFR_RNDD ? "%.*RDe" : "%.*RUe", digits - 1, m);
  std::string s(raw);
  // mpfr_asprintf allocates the buffer, and it has to go back through mpfr_free_str. The string
  // has taken its copy by then.
  mpfr_free_str(raw);
  mpfr_clear(m);
  return s;
}

int significantDigits(const std::string& text) {
  // The exponent's digits must not count. Without an E, find returns npos and substr takes the
  // whole text.
  const std::string mantissa = text.substr(0, text.find('E'));
  std::string digits;
  for (const char ch : mantissa) {
    if (ch >= '0' && ch <= '9') {
      digits += ch;
    }
  }
  // Leading zeros are dropped but trailing ones count: "0,0001" has one digit, "100000000000000"
  // has fifteen. A text of zeros alone counts as one.
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? 1 : static_cast<int>(digits.size() - first);
}

TEST(StepNumberText, IsTheShortestTextThatReadsBackToTheSameBits) {
  std::mt19937_64 random(11);
  // Besides common fractions, the list holds the ends of the extended range: the smallest
  // denormal, the smallest normal number and the largest finite one.
  std::vector<long double> values = {1.0L / 3,    0.1L,  0x1p-16445L, 0x1p-16382L,
                                     1e4932L,     -2.5L, 1e20L,       0x1.fffffffffffffffep+16383L,
                                     123456789.0L};
  for (int i = 0; i < 400; ++i) {
    const int exponent = std::uniform_int_distribution<int>(-16440, 16380)(random);
    // The top bit is set so that the significand has all 64 bits in use. After ldexp the value
    // lies between 2^exponent and twice that; below exponent -16382 it becomes a denormal and
    // loses low bits.
    const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    values.push_back(std::ldexp(static_cast<long double>(significand), exponent - 63));
  }
  for (const long double v : values) {
    const std::string text = stepNumberText(v, ',', true);
    SCOPED_TRACE(text);
    const std::optional<long double> back = reference::nearestExtended(cSyntax(text));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(sameBits(*back, v));
    const int digits = significantDigits(text);
    // A text of one digit cannot be shortened, and asking for zero digits would make no sense.
    if (digits > 1) {
      // With one digit fewer, the closest decimals are the one just below v and the one just
      // above. If neither reads back to the same bits, no other text of that length does.
      for (const mpfr_rnd_t side : {MPFR_RNDD, MPFR_RNDU}) {
        const std::optional<long double> shorter =
            reference::nearestExtended(mpfrDigits(v, digits - 1, side));
        // An empty optional counts as not reading back to v.
        EXPECT_FALSE(shorter && sameBits(*shorter, v)) << mpfrDigits(v, digits - 1, side);
      }
    }
  }
}

TEST(StepNumberText, LaysOutAsFeldXDoes) {
  // The rows sit on both sides of each change of layout: 0,0001 is written out but 0,00001 takes
  // an exponent, and 1E14 is written out but 1E15 is not. Without allDigits the text is rounded to
  // ten digits, so -2/3 ends in 7.
  const struct {
    long double value;
    bool allDigits;
    const char* text;
  } rows[] = {
      {0.1L, true, "0,1"},
      {1.0L / 3, true, "0,33333333333333333334"},
      {1.0L / 3, false, "0,3333333333"},
      {-2.0L / 3, false, "-0,6666666667"},
      {0.0001L, true, "0,0001"},
      {0.00001L, true, "1E-5"},
      {123456.0L, true, "123456"},
      {1e14L, true, "100000000000000"},
      {1e15L, true, "1E15"},
      {0x1p-16445L, true, "4E-4951"},
      {0.0L, true, "0"},
      {-0.0L, true, "-0"},
      {12.5L, true, "12,5"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(stepNumberText(row.value, ',', row.allDigits), row.text);
  }
  EXPECT_EQ(stepNumberText(12.5L, '.', true), "12.5");
}

// ---------------------------------------------------------------------------------------------
// How far the result can be trusted: the residual of the shown solution and the condition
// estimate against exact values in MPFR at 512 bits, from the same values as read.

constexpr mpfr_prec_t Exact = 512;

// Holds the comparison values, computed with 512 bits and rounded on the way out.
struct Reference {
  std::vector<long double> residual;
  double condition = 0;  // kappa_1 of A as read
};

// aRead holds A row by row, with entry (r, c) at r * n + c. The steps must come from a solve that
// succeeded, since one text per unknown is read from them.
Reference exactReference(const SolveSteps& steps, const std::vector<long double>& aRead,
                         const std::vector<long double>& bRead) {
  const auto n = static_cast<std::size_t>(steps.n);
  Reference ref;
  mpfr_t sum, term;
  // The argument list is variadic and ends at a null pointer; the cast makes sure that a pointer
  // is passed. mpfr_clears below needs the same ending.
  mpfr_inits2(Exact, sum, term, static_cast<mpfr_ptr>(nullptr));
  for (std::size_t r = 0; r < n; ++r) {
    // Forms b - A * x with x taken from the shown texts, so the rounding of these texts is part of
    // the residual.
    mpfr_set_ld(sum, bRead[r], MPFR_RNDN);
    for (std::size_t c = 0; c < n; ++c) {
      const long double shown = *reference::nearestExtended(cSyntax(steps.texts[c]));
      mpfr_set_ld(term, aRead[r * n + c], MPFR_RNDN);
      mpfr_t x;
      mpfr_init2(x, Exact);
      mpfr_set_ld(x, shown, MPFR_RNDN);
      mpfr_mul(term, term, x, MPFR_RNDN);
      mpfr_sub(sum, sum, term, MPFR_RNDN);
      mpfr_clear(x);
    }
    ref.residual.push_back(mpfr_get_ld(sum, MPFR_RNDN));
  }
  // The inverse by Gauss-Jordan with partial pivoting, then both 1-norms.
  std::vector<mpfr_t> m(n * 2 * n);
  // The vector does not manage the memory behind an mpfr_t, so each element is initialised here
  // and cleared by hand before the function returns.
  for (auto& e : m) {
    mpfr_init2(e, Exact);
  }
  // The array holds n rows of 2n entries: A on the left, the identity on the right. The right half
  // ends as the inverse.
  const auto at = [&](std::size_t r, std::size_t c) -> mpfr_ptr { return m[r * 2 * n + c]; };
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      mpfr_set_ld(at(r, c), aRead[r * n + c], MPFR_RNDN);
      mpfr_set_ui(at(r, n + c), r == c ? 1 : 0, MPFR_RNDN);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t p = i;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (mpfr_cmpabs(at(j, i), at(p, i)) > 0) {
        p = j;
      }
    }
    for (std::size_t c = 0; c < 2 * n; ++c) {
      mpfr_swap(at(i, c), at(p, c));
    }
    // Goes from right to left because at(i, i) is the divisor and may only be overwritten last.
    // The loop ends at column i, as the columns before it are already zero in this row.
    for (std::size_t c = 2 * n; c-- > i;) {
      mpfr_div(at(i, c), at(i, c), at(i, i), MPFR_RNDN);
    }
    for (std::size_t l = 0; l < n; ++l) {
      if (l == i) {
        continue;
      }
      // From right to left again: at(l, i) is the factor for the whole row and has to survive
      // until its own column, the last one, is reached.
      for (std::size_t c = 2 * n; c-- > i;) {
        mpfr_mul(term, at(l, i), at(i, c), MPFR_RNDN);
        mpfr_sub(at(l, c), at(l, c), term, MPFR_RNDN);
      }
    }
  }
  // Takes the largest column sum of magnitudes. Offset n selects the inverse; for A itself the
  // values as read are used, because the left half has been turned into the identity by now.
  const auto norm1 = [&](std::size_t offset, bool fromRead) {
    double best = 0;
    for (std::size_t c = 0; c < n; ++c) {
      mpfr_set_zero(sum, 1);
      for (std::size_t r = 0; r < n; ++r) {
        if (fromRead) {
          mpfr_set_ld(term, std::fabs(aRead[r * n + c]), MPFR_RNDN);
        } else {
          mpfr_abs(term, at(r, offset + c), MPFR_RNDN);
        }
        mpfr_add(sum, sum, term, MPFR_RNDN);
      }
      best = std::max(best, mpfr_get_d(sum, MPFR_RNDN));
    }
    return best;
  };
  // kappa_1 is the product of the two norms. For the diagonal matrix 2, 1 that would be 2 * 1 = 2.
  ref.condition = norm1(0, true) * norm1(n, false);
  for (auto& e : m) {
    mpfr_clear(e);
  }
  mpfr_clears(sum, term, static_cast<mpfr_ptr>(nullptr));
  return ref;
}

struct TrustCase {
  const char* name;
  System system;
};

// The diagonal outweighs the rest of its row. For n = 14 the other magnitudes in a row add up to
// at most 5 * 1.5 + 8 * 0.25 = 9.5, which is below 10, so the matrix cannot be singular.
System dominant(std::int32_t n) {
  System system;
  for (std::int32_t r = 1; r <= n; ++r) {
    Texts row;
    for (std::int32_t c = 1; c <= n; ++c) {
      row.push_back(r == c ? "10" : (r + c) % 3 == 0 ? "-1,5" : "0,25");
    }
    system.a.push_back(row);
    system.b.push_back(std::to_string(r));
  }
  return system;
}

TEST(SolveStepsTrust, ResidualAndEstimateAgreeWithExactValues) {
  installFloatingPointEnvironment();
  // The conditioning ranges from good to bad: nearly_singular has the determinant 1E-9 and a
  // kappa_1 of about 4E9. dominant_14 lies above the ten equations for which column schemes are
  // kept.
  const TrustCase rows[] = {
      {"hilbert_6", hilbert(6)},
      {"hilbert_8", hilbert(8)},
      {"dominant_7", dominant(7)},
      {"nearly_singular", {{{"1", "1"}, {"1", "1,000000001"}}, {"2", "2,000000001"}}},
      {"dominant_14", dominant(14)},
  };
  for (const TrustCase& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingDialog dialog;
    GaussCore core(dialog);
    core.FormCreate(nullptr);
    core.decimalSeparator().set(',');
    const auto n = static_cast<std::int32_t>(row.system.b.size());
    const auto size = static_cast<std::size_t>(n);
    core.SpinEditN.setText(std::to_string(n));
    std::vector<long double> aRead(size * size);
    std::vector<long double> bRead(size);
    for (std::size_t r = 0; r < size; ++r) {
      for (std::size_t c = 0; c < size; ++c) {
        core.FeldA.setCell(static_cast<std::int32_t>(c + 1), static_cast<std::int32_t>(r + 1),
                           row.system.a[r][c]);
        // Uses the same conversion as the solve, so the exact values start from the numbers as
        // read and not from the decimal texts.
        aRead[r * size + c] = textToNumber(row.system.a[r][c], ',');
      }
      core.FeldB.setCell(1, static_cast<std::int32_t>(r + 1), row.system.b[r]);
      bRead[r] = textToNumber(row.system.b[r], ',');
    }
    EliminationMonitor monitor;
    const SolveSteps steps = computeSolveSteps(core.FeldA, core.FeldB, n, ',', monitor);
    // Must end the test on a failure, because exactReference reads a text for each unknown.
    ASSERT_EQ(steps.failure.kind, Kind::None) << steps.failure.message;
    ASSERT_TRUE(steps.residual.has_value());
    const Reference ref = exactReference(steps, aRead, bRead);

    // Each entry within the rounding of its extended sum: n products and differences, each
    // off by at most half an ulp of a magnitude not above the sum of |a| |x| and |b|.
    std::size_t largestRow = 0;
    std::vector<long double> bounds;
    for (std::size_t r = 0; r < size; ++r) {
      long double scale = std::fabs(bRead[r]);
      for (std::size_t c = 0; c < size; ++c) {
        scale +=
            std::fabs(aRead[r * size + c] * *reference::nearestExtended(cSyntax(steps.texts[c])));
      }
      // 2^-64 is half a unit in the last place relative to a 64-bit significand, and the factor 2
      // covers a product and a difference per term. For n = 7 the bound is 16 * 2^-64 * scale.
      const long double bound = 2 * static_cast<long double>(size + 1) * 0x1p-64L * scale;
      bounds.push_back(bound);
      EXPECT_LE(std::fabs(steps.residual->entries[r] - ref.residual[r]), bound) << "row " << r + 1;
      if (std::fabs(ref.residual[r]) > std::fabs(ref.residual[largestRow])) {
        largestRow = r;
      }
    }
    // The row named holds the largest magnitude as far as the rounding can tell rows apart.
    const auto named = static_cast<std::size_t>(steps.residual->row - 1);
    ASSERT_LT(named, size);
    EXPECT_GE(std::fabs(ref.residual[named]) + bounds[named],
              std::fabs(ref.residual[largestRow]) - bounds[largestRow]);
    EXPECT_TRUE(
        sameBits(steps.residual->largestMagnitude, std::fabs(steps.residual->entries[named])));
    EXPECT_FALSE(steps.residual->overflowed);

    // dgecon's estimate is a lower bound of kappa_1 in exact arithmetic, seldom far below it;
    // A rounded to double moves kappa_1 by about kappa_1 * 1e-16 relatively.
    ASSERT_TRUE(steps.condition.has_value());
    ASSERT_EQ(steps.condition->kind, ConditionEstimate::Kind::Estimated);
    EXPECT_LE(steps.condition->estimate(), ref.condition * 1.001);
    // The estimate may fall short by a factor of three at most. For nearly_singular it has to lie
    // between about 1.33E9 and 4.004E9.
    EXPECT_GE(steps.condition->estimate(), ref.condition / 3);
  }
}

TEST(ConditionEstimateTest, TellsSingularAndOutOfRange) {
  // The second row is twice the first, so no inverse exists.
  EXPECT_EQ(estimateCondition({1, 2, 2, 4}, 2).kind, ConditionEstimate::Kind::Singular);
  // 1E400 fits an extended number but not a double, which is what makes this matrix out of range.
  EXPECT_EQ(estimateCondition({1e400L, 0, 0, 1}, 2).kind, ConditionEstimate::Kind::OutOfRange);
  const ConditionEstimate diagonal = estimateCondition({2, 0, 0, 1}, 2);
  EXPECT_EQ(diagonal.kind, ConditionEstimate::Kind::Estimated);
  EXPECT_DOUBLE_EQ(diagonal.estimate(), 2);
}

}  // namespace
}  // namespace gauss
