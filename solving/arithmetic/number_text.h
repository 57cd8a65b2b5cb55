// Number text: how cell texts become 80-bit extended reals and how solution components become
// the eight-decimal texts shown in the solution table. Nothing here depends on the C library's
// global locale; the decimal separator is always passed in by the caller.
//
//   textToNumber(" -2,5 ", ',')          -> -2.5L
//   textToNumber("1E", ',')              -> 1.0L        (an exponent without digits is 0)
//   textToNumber("1.5", ',')             -> throws ConversionError("1.5")
//   roundToEightPlaces(1.0L / 3)         -> 0.33333333 (the double nearest n * s, n = 33333333)
//   numberToText(0.33333333, ',')        -> "0,33333333"
//   numberToText(0.00001234, ',')        -> "1,234E-5"
//   decimalText(-42)                     -> "-42"
//   scanNumber("x-12,5E3", 1, ",")       -> the parts of "-12,5E3": sign at 1, digits "12" and
//                                           "5", exponent digits "3", end() 8
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "solving/arithmetic/extended.h"

namespace gauss {

// Where the parts of a number lie in a text, as byte offsets: the grammar of a number, without
// its value. [sign] digits [separator digits] [E|e [sign] digits]; a part not written is empty
// (its begin equals its end).
struct NumberSpan {
  std::size_t begin = 0;  // where the scan began: the sign, or the mantissa's first character
  bool negative = false;  // the sign is "-"
  std::size_t integerBegin = 0;
  std::size_t integerEnd = 0;
  bool hasSeparator = false;  // a separator follows the integer digits
  std::size_t fractionBegin = 0;
  std::size_t fractionEnd = 0;  // after the fraction digits, or after the separator without any
  bool hasExponent = false;     // an "E" or "e" follows the mantissa
  bool negativeExponent = false;
  std::size_t exponentDigitsBegin = 0;
  std::size_t exponentDigitsEnd = 0;  // after the "E" and its sign when no digit follows

  std::size_t mantissaDigits() const {
    return (integerEnd - integerBegin) + (fractionEnd - fractionBegin);
  }
  std::size_t mantissaEnd() const { return fractionEnd; }
  // After the last character of the number: the "E" and its sign belong to it, digits or not.
  std::size_t end() const { return hasExponent ? exponentDigitsEnd : fractionEnd; }
};

// Scans the number written from `pos` on, as far as the grammar takes it; a separator is any
// one character of `separators` (the reading's own one, or either of "," and "." where a
// number from elsewhere must still be recognised). Never fails: where no number starts, the
// parts are empty and end() is `pos`, or after a lone sign or "E".
//   scanNumber("+,5", 0, ",")  -> negative false, integer [1, 1), separator, fraction [2, 3)
//   scanNumber("1Ex", 0, ",")  -> integer [0, 1), hasExponent, exponent digits [2, 2)
NumberSpan scanNumber(std::string_view text, std::size_t pos, std::string_view separators);

// Cell text -> extended real. Accepted form: blanks (code 32 only), at most one sign, a mantissa
// of digits with at most one `separator` (at least one digit or the separator), an optional
// exponent "E"/"e" [sign] digits (read until the running value reaches 500; a digit left over
// is invalid; no digits means 0), blanks. Mantissa digits are accumulated as m := m*10 + d,
// each step rounded to extended; the scale 10^e is then applied by one multiplication or
// division by a power of ten held as an extended value (exact up to 10^27, correctly rounded
// beyond; where 10^|e| itself leaves the extended range the division is split so that a tiny
// value is rounded only once, into its denormal). Overflow of the extended range is refused;
// underflow gives a denormal or zero silently. "-0" and "-," give negative zero. The
// floating-point environment is left as found: no trap, no flag raised.
// Throws ConversionError quoting `text` unchanged.
Extended textToNumber(std::string_view text, char separator);

// The eight-place rounding of a solution component: narrow to double (OverflowError beyond the
// double range), q := d / s in extended with s the double nearest 1e-8, n := q rounded to a
// whole number ties-to-even (InvalidOperationError outside -2^63 .. 2^63-1), result n * s
// rounded to extended and then to double. n == 0 gives +0.
double roundToEightPlaces(Extended x);

// Finite value -> text with at most 15 significant digits: 18 digits rounded ties-to-even, then
// 15 digits rounded half up on the 16th, trailing zeros dropped; fixed form for decimal
// exponents D in -3..15, otherwise scientific ("1,234E-5", "1E20"). Zero of either sign -> "0".
std::string numberToText(Extended value, char separator);

// Plain decimal digits, "-" only for negative numbers, no leading zeros: 10 -> "10".
std::string decimalText(std::int64_t value);

// The one character between integer and fractional digits. The window owns the only instance
// that matters (inside GaussCore) and sets it from the desktop's locale at start-up and on every
// locale change. A locale value that is not exactly one 8-bit character falls back to ".".
class DecimalSeparator {
 public:
  char get() const { return value_; }
  void set(char value) { value_ = value; }
  // The separator a platform locale string gives: its only byte, or "." if it is empty or
  // longer than one byte (a non-ASCII separator is longer than one byte in UTF-8).
  static char fromLocaleText(std::string_view utf8);

 private:
  char value_ = '.';
};

}  // namespace gauss
