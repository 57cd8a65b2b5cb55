// An independent exact model of the number arithmetic, built on MPFR, for golden values in the
// tests. Extended reals are MPFR numbers of 64-bit precision in the x87 exponent range with
// denormals (the smallest denormal 2^-16445, the largest value (2 - 2^-63) * 2^16383); doubles
// likewise with 53 bits. Every operation rounds once, to nearest with ties to even.
//
//   nearestExtended("0.1")                      -> 0xc.ccccccccccccccdp-7L
//   replayTextToNumber({.digits = "15", .fractionDigits = 1})  -> 1.5L
//   referenceRoundToEightPlaces(1.0L / 3).value -> the double nearest 33333333 * s
//   referenceNumberText(0.00001234, ',')        -> "1,234E-5"
//   replaySolve({{3}}, {1}).x                   -> {0xa.aaaaaaaaaaaaaabp-5L}
//
// Nothing here calls the code under test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gauss::reference {

// The decimal number a valid cell text stands for, in pieces: all mantissa digits in order (those
// before and after the separator), how many of them follow the separator, and the exponent.
struct DecimalNumber {
  bool negative = false;
  std::string digits;
  std::int64_t fractionDigits = 0;
  std::int64_t exponent = 0;
};

// The extended real nearest to a decimal written in C syntax ("-1.5e-3"), denormals included.
// std::nullopt when it lies beyond the extended range; std::invalid_argument when the text is
// not such a decimal as a whole.
std::optional<long double> nearestExtended(std::string_view decimal);
std::optional<long double> nearestExtended(const DecimalNumber& number);

// The conversion replayed operation by operation: m := m*10 and m := m + digit, each rounded to
// extended; then one multiplication (scale > 0) or division (scale < 0) by 10^|scale| rounded to
// extended (exact up to 10^27). Only for |scale| <= 4932, where that power is finite.
// std::nullopt when step 1 or the scaling overflows.
std::optional<long double> replayTextToNumber(const DecimalNumber& number);

// The mantissa as the conversion accumulates it (like replayTextToNumber), then scaled by the
// exact 10^scale with a single rounding: any |scale|. Where 10^|scale| is exact this is the
// replay itself; elsewhere the conversion's rounded powers may make it differ in the last bits.
std::optional<long double> replayWithExactScale(const DecimalNumber& number);

// The double nearest 1e-8 formed by the rounding rule: 1 / 10^8 rounded to extended, then to
// double.
double eightPlaceScale();

// The eight-place rounding replayed: narrow to double, q := d / s, n := q rounded to a whole
// number ties to even, r := n * s rounded to extended and then to double.
struct EightPlaces {
  enum class Fault { None, Overflow, InvalidOperation };
  Fault fault = Fault::None;
  double value = 0;
};
EightPlaces referenceRoundToEightPlaces(long double x);

// The eighteen-digit form of |v|: 10^(D-1) <= |v| < 10^D decided exactly, the whole number
// |v| * 10^(18-D) rounded once to extended and then to a whole number ties to even (a nineteenth
// digit divided away again). The power is exact only for 18-D in -27..27: outside that the
// product is rounded from the exact value, which the system need not match.
struct EighteenDigits {
  std::uint64_t digits = 0;
  int D = 0;
};
EighteenDigits referenceEighteenDigits(long double v);

// The shown text of v, laid out from referenceEighteenDigits by string arithmetic.
std::string referenceNumberText(long double v, char separator);

// The solve command's arithmetic replayed on A (n x n) and b (n), both indexed from 0. For
// each column in turn: the pivot is the entry of largest magnitude on or below the diagonal,
// the upper row on a tie, and the two rows trade places from that column on; a pivot of
// magnitude below the extended value nearest 1e-10 ends with NoSolution; the pivot row and its
// b are multiplied by the pivot's reciprocal; each row below loses the pivot row times its
// entry in the column, b first, every update a product and then a difference; a result beyond
// the extended range anywhere in the column ends with Overflow. Then x from the last row up,
// x[i] = b[i] - a[i][j] * x[j] for j = i+1 .. n-1 in ascending order, and Overflow again if
// that leaves the range. Every operation is rounded once to extended.
struct SolveReplay {
  enum class Outcome { Solved, NoSolution, Overflow };
  Outcome outcome = Outcome::Solved;
  std::vector<long double> x;  // n values when Solved, empty otherwise
};
SolveReplay replaySolve(const std::vector<std::vector<long double>>& a,
                        const std::vector<long double>& b);

}  // namespace gauss::reference
