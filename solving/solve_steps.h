// The way of a solve, step by step: the tables as they stand, run through the plain operation
// order of the solve command (solving/elimination.h) with every step's 80-bit values kept, so
// that a person can follow what the program computed and compare it with their own work. The
// values are those of the plain order itself, bit for bit, and so those of the solve: the
// texts it ends with are the ones RechneClick writes into FeldX.
//
//   A = [[1, 2, 5], [3, 1, 4], [-2, 5, 9]], b = [4, 11, -7]
//   computeSolveSteps(FeldA, FeldB, 3, ',', monitor)
//     -> read: 12 cells; columns[0]: pivot search finds row 2 (|3|), rows 1 and 2 exchanged,
//        reciprocal 1/3, rows 2 and 3 updated with factors 1 and -2; ...; texts {"3", "-2", "1"}
//
// Up to DetailedStepsLimit equations every step is kept; above it only what sums the steps up
// (the exchanges, the smallest and largest pivot), so that any N costs no more memory than the
// arrays of the solve. For any N the residual of the shown solution and the condition estimate
// (solving/condition_estimate.h) come with it.
//
// A solve that fails is followed up to its failure, which is kept with the program's own
// message: the first cell that does not convert, the column whose candidates are all below
// PivotThreshold ("keine Lösung!"), the first operation whose result leaves the extended range,
// the first component the eight-place rounding refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "solving/condition_estimate.h"
#include "solving/elimination.h"
#include "solving/extended.h"
#include "solving/tables.h"

namespace gauss {

// Up to this many equations (the sizes the selector's buttons reach) every step is kept.
constexpr std::int32_t DetailedStepsLimit = 10;

// A cell as the solve reads it: FeldA's [col, row], or FeldB's [1, row] when `rightHandSide`.
struct CellReading {
  std::int32_t col = 0;
  std::int32_t row = 0;
  bool rightHandSide = false;
  std::string text;
  Extended value = 0;
};

// The arrays [A | b] as the plain order holds them at one point, rows and columns 1..n;
// column n + 1 is b. Every entry as held, also those the order no longer reads (left of the
// diagonal in a finished column, where the exchanges did not reach): isRetired() tells them.
struct Scheme {
  std::int32_t n = 0;
  std::vector<Extended> entries;  // n rows of n + 1 entries

  Extended at(std::int32_t row, std::int32_t col) const {
    return entries[static_cast<std::size_t>((row - 1) * (n + 1) + (col - 1))];
  }
  // An entry on or below the diagonal of one of the first `columnsDone` columns: the order has
  // finished with it, and it stands for 1 (the diagonal) or 0 (below) on paper.
  static bool isRetired(std::int32_t row, std::int32_t col, std::int32_t columnsDone) {
    return col <= columnsDone && row >= col;
  }
};

// Row `row` loses the pivot row times its entry in the column, `factor`.
struct RowUpdate {
  std::int32_t row = 0;
  Extended factor = 0;
};

struct ColumnStep {
  std::int32_t column = 0;
  // The pivot search from the column's row down: the row with the largest magnitude (the upper
  // one among equals), and that magnitude.
  std::int32_t pivotRow = 0;
  Extended largestMagnitude = 0;
  bool exchanged() const { return pivotRow != column; }
  // After the exchange: the pivot, its reciprocal, the pivot row scaled by it (columns
  // column + 1 .. n, then b).
  Extended pivot = 0;
  Extended reciprocal = 0;
  std::vector<Extended> scaledRow;
  std::vector<RowUpdate> updates;
  // [A | b] once the column is done; absent when the solve failed in this column.
  std::optional<Scheme> after;
};

// One term of the back substitution: the unknown loses coefficient * known.
struct BackTerm {
  std::int32_t col = 0;
  Extended coefficient = 0;
  Extended known = 0;
  Extended product = 0;
  Extended value = 0;  // the unknown after the difference
};

// x[unknown] := start (b as transformed), then one term per known unknown to its right.
struct BackStep {
  std::int32_t unknown = 0;
  Extended start = 0;
  std::vector<BackTerm> terms;
  Extended value = 0;
};

struct StepsFailure {
  enum class Kind {
    None,
    Conversion,  // `cell` did not convert
    NoPivot,     // every candidate in `column` is below PivotThreshold
    Overflow,    // `column` (0 in the back substitution), `row`: the operation that overflowed
    Rounding,    // the eight-place rounding refused component `row`
  };
  Kind kind = Kind::None;
  std::string message;  // the program's own words: "keine Lösung!", "Gleitkommaüberlauf", ...
  std::int32_t column = 0;
  std::int32_t row = 0;
  // For an overflow: which operation ("Skalieren", "Zeilenschritt", "Rückwärtseinsetzen").
  enum class Operation { None, Scaling, Update, BackSubstitution };
  Operation operation = Operation::None;
  std::optional<CellReading> cell;
};

struct PivotExtreme {
  Extended magnitude = 0;
  std::int32_t column = 0;
};

struct Exchange {
  std::int32_t column = 0;
  std::int32_t row = 0;  // exchanged with the column's row
};

// The residual b - A x of the solution as shown, computed in extended from the values read.
struct Residual {
  std::vector<Extended> entries;  // rows 1..n at 0..n-1
  Extended largestMagnitude = 0;
  std::int32_t row = 0;  // of the largest magnitude, the upper one among equals
  bool overflowed = false;
};

struct SolveSteps {
  std::int32_t n = 0;
  char separator = ',';
  bool detailed() const { return n <= DetailedStepsLimit; }

  // Detailed only: every cell read, in the solve's order (A row by row, then b), up to a
  // failing one; the scheme as read; each column; each unknown.
  std::vector<CellReading> read;
  std::optional<Scheme> initial;
  std::vector<ColumnStep> columns;
  std::vector<BackStep> back;

  // For every N: the columns eliminated, the exchanges, the pivots' extremes, the solution.
  std::int32_t columnsDone = 0;
  std::vector<Exchange> exchanges;
  std::optional<PivotExtreme> smallestPivot;
  std::optional<PivotExtreme> largestPivot;
  std::vector<Extended> x;          // rows 1..n at 0..n-1, once the back substitution is done
  std::vector<std::string> texts;   // as FeldX shows them; those before a refused component
  std::vector<double> shownValues;  // the eight-place values behind `texts`

  StepsFailure failure;
  bool cancelled = false;
  std::optional<Residual> residual;            // when every component is shown
  std::optional<ConditionEstimate> condition;  // when A and b were read whole
};

// Runs the plain order on FeldA's [1..n, 1..n] and FeldB's [1, 1..n] as they stand, which
// nothing may write meanwhile. Installs the extended environment for its duration. Looks at
// `monitor.cancelled` between rows and columns and reports rowsConverted and columnsDone as the
// solve does (solveProgress() turns them into a figure). Raises nothing for what the solve
// reports; a failure is kept in the result.
SolveSteps computeSolveSteps(const TextTable& feldA, const TextTable& feldB, std::int32_t n,
                             char separator, EliminationMonitor& monitor);

// The bytes computeSolveSteps needs for n equations: the values read, the working arrays and
// the condition estimate's copy in double.
std::uint64_t solveStepsBytes(std::int64_t n);

// An extended value as text with the decimal separator, in the layout of FeldX's texts (fixed
// from 10^-4 to below 10^15, else "1,5E-20"). With `allDigits` as many digits as tell the value
// apart from its neighbours: the shortest decimal that reads back to the same 80 bits (up to 21
// digits); otherwise rounded to ShortDigits significant digits. Negative zero is "-0".
//
//   stepNumberText(1.0L / 3, ',', true)   -> "0,33333333333333333334"
//   stepNumberText(1.0L / 3, ',', false)  -> "0,3333333333"
//   stepNumberText(0.1L, ',', true)       -> "0,1"
//   stepNumberText(0x1p-16445L, ',', true) -> "4E-4951"
constexpr int ShortDigits = 10;
std::string stepNumberText(Extended value, char separator, bool allDigits);
// The same layout with `significantDigits` digits at most (0: the shortest round-trip form).
//
//   roundedNumberText(3.39e10, ',', 2) -> "34000000000"     roundedNumberText(1.84e-9, ',', 2) ->
//   "1,8E-9"
std::string roundedNumberText(Extended value, char separator, int significantDigits);

}  // namespace gauss
