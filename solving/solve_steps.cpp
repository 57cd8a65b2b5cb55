#include "solving/solve_steps.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "solving/errors.h"
#include "solving/extended_arrays.h"
#include "solving/number_text.h"

namespace gauss {

namespace {

// The faults the plain order tests after every column; underflow and inexact pass silently.
constexpr int Fault = FE_OVERFLOW | FE_INVALID;

// Above this many equations the estimate's factorisation runs on a thread of its own beside the
// elimination: both take about as long, and neither needs the other.
constexpr std::int32_t EstimateBesideLimit = 300;

Scheme snapshot(const ExtendedMatrix& a, const ExtendedArray& b, std::int32_t n) {
  Scheme scheme{.n = n, .entries = {}};
  const auto size = static_cast<std::size_t>(n);
  scheme.entries.reserve(size * (size + 1));
  for (std::size_t r = 1; r <= size; ++r) {
    scheme.entries.insert(scheme.entries.end(), a[r] + 1, a[r] + size + 1);
    scheme.entries.push_back(b[r]);
  }
  return scheme;
}

// The first operation of column i, in the plain order, whose result is not finite: each entry
// of the column's work is written once, so its final value is that operation's result, and
// before the first infinity every value is finite.
StepsFailure firstOverflow(const ExtendedMatrix& a, const ExtendedArray& b, std::size_t i,
                           std::size_t size) {
  StepsFailure failure{.kind = StepsFailure::Kind::Overflow,
                       .message = OverflowError().message(),
                       .column = static_cast<std::int32_t>(i),
                       .row = static_cast<std::int32_t>(i),
                       .operation = StepsFailure::Operation::Scaling,
                       .cell = std::nullopt};
  const auto finite = [](Extended v) { return std::isfinite(v); };
  if (!std::all_of(a[i] + i + 1, a[i] + size + 1, finite) || !finite(b[i])) {
    return failure;
  }
  failure.operation = StepsFailure::Operation::Update;
  for (std::size_t l = i + 1; l <= size; ++l) {
    if (!finite(b[l]) || !std::all_of(a[l] + i + 1, a[l] + size + 1, finite)) {
      failure.row = static_cast<std::int32_t>(l);
      return failure;
    }
  }
  // Not reached: the flags said a result left the range.
  return failure;
}

// Sign, significant digits and decimal exponent D (v = 0.d1 d2 ... * 10^D) of a value's shortest
// round-trip form, or of its form rounded to `digits` significant digits.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

DecimalDigits decimalDigits(Extended value, int digits) {
  std::array<char, 64> buffer{};
  const std::to_chars_result written =
      digits > 0 ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::scientific, digits - 1)
                 : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::scientific);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  DecimalDigits result;
  std::size_t pos = 0;
  if (text[pos] == '-') {
    result.negative = true;
    ++pos;
  }
  const std::size_t e = text.find('e');
  for (; pos < e; ++pos) {
    if (text[pos] != '.') {
      result.digits += text[pos];
    }
  }
  int exponent = 0;
  const std::string_view exponentText = text.substr(e + 1);
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);
  result.exponent = exponent + 1;
  while (result.digits.size() > 1 && result.digits.back() == '0') {
    result.digits.pop_back();
  }
  return result;
}

// Whether the monitor asks for a stop; if so, the steps say they were cancelled.
bool stopAsked(SolveSteps& steps, const EliminationMonitor& monitor) {
  steps.cancelled = steps.cancelled || monitor.cancelled.load(std::memory_order_relaxed);
  return steps.cancelled;
}

// From the values read to the texts and the residual: the elimination, the back substitution,
// the rounding, each step kept in `steps`; a failure or a cancel ends it.
void followPlainOrder(SolveSteps& steps, const std::vector<Extended>& readA,
                      const std::vector<Extended>& readB, EliminationMonitor& monitor) {
  const std::int32_t n = steps.n;
  const char separator = steps.separator;
  const auto size = static_cast<std::size_t>(n);
  const bool detailed = steps.detailed();
  const auto stopped = [&] { return stopAsked(steps, monitor); };
  ExtendedMatrix a;
  ExtendedArray b;
  a.resize(size + 1);
  b.resize(size + 1);
  for (std::size_t r = 1; r <= size; ++r) {
    std::copy_n(readA.data() + (r - 1) * size, size, a[r] + 1);
    b[r] = readB[r - 1];
  }
  if (detailed) {
    steps.initial = snapshot(a, b, n);
  }

  // The plain order, column by column (solving/elimination.h), each step kept as it is made.
  for (std::size_t i = 1; i <= size; ++i) {
    if (stopped()) {
      return;
    }
    const auto column = static_cast<std::int32_t>(i);
    ColumnStep step;
    step.column = column;
    std::size_t p = i;
    for (std::size_t j = i + 1; j <= size; ++j) {
      if (std::fabs(a[j][i]) > std::fabs(a[p][i])) {
        p = j;
      }
    }
    step.pivotRow = static_cast<std::int32_t>(p);
    step.largestMagnitude = std::fabs(a[p][i]);
    if (p > i) {
      std::swap_ranges(a[i] + i, a[i] + size + 1, a[p] + i);
      std::swap(b[p], b[i]);
      steps.exchanges.push_back({column, step.pivotRow});
    }
    step.pivot = a[i][i];
    const auto keep = [&] {
      if (detailed) {
        steps.columns.push_back(std::move(step));
      }
    };
    const Extended magnitude = std::fabs(a[i][i]);
    if (magnitude < PivotThreshold) {
      steps.failure = {.kind = StepsFailure::Kind::NoPivot,
                       .message = "keine Lösung!",
                       .column = column,
                       .row = column,
                       .operation = StepsFailure::Operation::None,
                       .cell = std::nullopt};
      keep();
      return;
    }
    if (!steps.smallestPivot || magnitude < steps.smallestPivot->magnitude) {
      steps.smallestPivot = PivotExtreme{magnitude, column};
    }
    if (!steps.largestPivot || magnitude > steps.largestPivot->magnitude) {
      steps.largestPivot = PivotExtreme{magnitude, column};
    }
    std::feclearexcept(Fault);
    const Extended f = 1.0L / a[i][i];
    step.reciprocal = f;
    for (std::size_t k = i + 1; k <= size; ++k) {
      a[i][k] = f * a[i][k];
    }
    b[i] = f * b[i];
    if (detailed) {
      step.scaledRow.assign(a[i] + i + 1, a[i] + size + 1);
      step.scaledRow.push_back(b[i]);
    }
    for (std::size_t l = i + 1; l <= size; ++l) {
      b[l] = b[l] - b[i] * a[l][i];
      for (std::size_t m = i + 1; m <= size; ++m) {
        a[l][m] = a[l][m] - a[l][i] * a[i][m];
      }
      if (detailed) {
        step.updates.push_back({static_cast<std::int32_t>(l), a[l][i]});
      }
    }
    if (std::fetestexcept(Fault) != 0) {
      std::feclearexcept(Fault);
      steps.failure = firstOverflow(a, b, i, size);
      keep();
      return;
    }
    if (detailed) {
      step.after = snapshot(a, b, n);
    }
    keep();
    steps.columnsDone = column;
    monitor.columnsDone.store(column, std::memory_order_relaxed);
  }

  // Back substitution, one unknown after another from the last, each product and difference a
  // rounded operation of its own.
  ExtendedArray x;
  x.resize(size + 1);
  for (std::size_t i = size; i >= 1; --i) {
    BackStep back;
    back.unknown = static_cast<std::int32_t>(i);
    back.start = b[i];
    x[i] = b[i];
    for (std::size_t j = i + 1; j <= size; ++j) {
      const Extended product = a[i][j] * x[j];
      x[i] = x[i] - product;
      if (detailed) {
        back.terms.push_back({static_cast<std::int32_t>(j), a[i][j], x[j], product, x[i]});
      }
      if (!std::isfinite(product) || !std::isfinite(x[i])) {
        steps.failure = {.kind = StepsFailure::Kind::Overflow,
                         .message = OverflowError().message(),
                         .column = 0,
                         .row = back.unknown,
                         .operation = StepsFailure::Operation::BackSubstitution,
                         .cell = std::nullopt};
        back.value = x[i];
        if (detailed) {
          steps.back.push_back(std::move(back));
        }
        return;
      }
    }
    back.value = x[i];
    if (detailed) {
      steps.back.push_back(std::move(back));
    }
  }
  steps.x.assign(x.data() + 1, x.data() + size + 1);

  // The texts as the solve writes them, up to a component the rounding refuses.
  for (std::size_t r = 1; r <= size; ++r) {
    try {
      const double shown = roundToEightPlaces(x[r]);
      steps.texts.push_back(numberToText(shown, separator));
      steps.shownValues.push_back(shown);
    } catch (const GaussError& e) {
      steps.failure = {.kind = StepsFailure::Kind::Rounding,
                       .message = e.message(),
                       .column = 0,
                       .row = static_cast<std::int32_t>(r),
                       .operation = StepsFailure::Operation::None,
                       .cell = std::nullopt};
      return;
    }
  }

  // The residual of the solution as shown: each text read back as a cell's text would be.
  std::vector<Extended> shown(size);
  for (std::size_t r = 0; r < size; ++r) {
    shown[r] = textToNumber(steps.texts[r], separator);
  }
  Residual residual;
  residual.entries.resize(size);
  std::feclearexcept(Fault);
  for (std::size_t r = 0; r < size; ++r) {
    Extended sum = readB[r];
    const Extended* row = readA.data() + r * size;
    for (std::size_t c = 0; c < size; ++c) {
      sum = sum - row[c] * shown[c];
    }
    residual.entries[r] = sum;
    if (std::fabs(sum) > residual.largestMagnitude || residual.row == 0) {
      residual.largestMagnitude = std::fabs(sum);
      residual.row = static_cast<std::int32_t>(r + 1);
    }
  }
  residual.overflowed = std::fetestexcept(Fault) != 0;
  std::feclearexcept(Fault);
  steps.residual = std::move(residual);
}

}  // namespace

std::string stepNumberText(Extended value, char separator, bool allDigits) {
  return roundedNumberText(value, separator, allDigits ? 0 : ShortDigits);
}

std::string roundedNumberText(Extended value, char separator, int significantDigits) {
  if (value == 0) {
    return std::signbit(value) ? "-0" : "0";
  }
  const DecimalDigits d = decimalDigits(value, significantDigits);
  const auto k = static_cast<int>(d.digits.size());
  std::string out = d.negative ? "-" : "";
  // The layout of FeldX's texts: fixed for D in -3..15, else scientific.
  if (d.exponent < -3 || d.exponent > 15) {
    out += d.digits[0];
    if (k > 1) {
      out += separator;
      out.append(d.digits, 1);
    }
    out += 'E';
    out += decimalText(d.exponent - 1);
  } else if (d.exponent <= 0) {
    out += '0';
    out += separator;
    out.append(static_cast<std::size_t>(-d.exponent), '0');
    out += d.digits;
  } else {
    const auto whole = static_cast<std::size_t>(d.exponent);
    out.append(d.digits, 0, whole);
    if (d.digits.size() < whole) {
      out.append(whole - d.digits.size(), '0');
    } else if (d.digits.size() > whole) {
      out += separator;
      out.append(d.digits, whole);
    }
  }
  return out;
}

std::uint64_t solveStepsBytes(std::int64_t n) {
  if (n <= 0) {
    return 0;
  }
  const auto order = static_cast<std::uint64_t>(n) + 1;
  if (order > (std::uint64_t{1} << 29)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  // The values read and the working arrays in extended, the estimate's copy in double.
  return order * order * (2 * sizeof(Extended) + sizeof(double)) + 4 * order * sizeof(Extended);
}

SolveSteps computeSolveSteps(const TextTable& feldA, const TextTable& feldB, std::int32_t n,
                             char separator, EliminationMonitor& monitor) {
  const ExtendedEnvironment environment;
  SolveSteps steps;
  steps.n = n;
  steps.separator = separator;
  if (n <= 0) {
    return steps;
  }
  const auto size = static_cast<std::size_t>(n);
  const bool detailed = steps.detailed();
  const auto stopped = [&] { return stopAsked(steps, monitor); };

  // The values as read: A row by row, then b, the first cell that does not convert ending it.
  std::vector<Extended> readA(size * size);
  std::vector<Extended> readB(size);
  const auto readCell = [&](std::int32_t col, std::int32_t row, bool rightHandSide,
                            std::string_view text, Extended& into) {
    try {
      into = textToNumber(text, separator);
    } catch (const GaussError& e) {
      steps.failure = {.kind = StepsFailure::Kind::Conversion,
                       .message = e.message(),
                       .column = col,
                       .row = row,
                       .operation = StepsFailure::Operation::None,
                       .cell = CellReading{col, row, rightHandSide, std::string(text), 0}};
      return false;
    }
    if (detailed) {
      steps.read.push_back({col, row, rightHandSide, std::string(text), into});
    }
    return true;
  };
  for (std::int32_t r = 1; r <= n; ++r) {
    if (stopped()) {
      return steps;
    }
    bool failed = false;
    feldA.forEachInRow(r, 1, n, [&](std::int32_t c, std::string_view text) {
      failed = failed ||
               !readCell(
                   c, r, false, text,
                   readA[static_cast<std::size_t>(r - 1) * size + static_cast<std::size_t>(c - 1)]);
    });
    if (failed) {
      return steps;
    }
    monitor.rowsConverted.fetch_add(1, std::memory_order_relaxed);
  }

  for (std::int32_t r = 1; r <= n; ++r) {
    if (!readCell(1, r, true, feldB.cell(1, r), readB[static_cast<std::size_t>(r - 1)])) {
      return steps;
    }
  }

  // The estimate needs A only; for a large system it is made beside the elimination.
  std::optional<ConditionEstimate> condition;
  std::thread beside;
  if (n > EstimateBesideLimit) {
    try {
      beside = std::thread([&] { condition = estimateCondition(readA, n); });
    } catch (const std::system_error&) {
      // No thread now: the estimate follows the elimination instead.
    }
  }
  followPlainOrder(steps, readA, readB, monitor);
  if (beside.joinable()) {
    beside.join();
  } else if (!steps.cancelled) {
    condition = estimateCondition(readA, n);
  }
  steps.condition = condition;
  return steps;
}

}  // namespace gauss
