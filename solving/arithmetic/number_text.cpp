#include "solving/arithmetic/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <locale.h>

#include "solving/arithmetic/errors.h"
#include "solving/arithmetic/extended.h"

namespace gauss {

namespace {

// The largest k for which 10^k is finite as an extended real (about 1.19e4932 is the maximum).
constexpr int kLargestPower = 4932;

// 10^0 .. 10^27 are exact in a 64-bit significand (5^27 < 2^64); beyond that a power of ten is
// itself rounded.
constexpr int kLargestExactPower = 27;
constexpr std::array<Extended, kLargestExactPower + 1> kExactPowers = [] {
  std::array<Extended, kLargestExactPower + 1> powers{};
  Extended p = 1;
  for (auto& entry : powers) {
    entry = p;
    p *= 10;
  }
  return powers;
}();

// The "C" locale as an object of its own: the window switches the global locale to the
// desktop's, and no reading here may depend on what that locale says about numbers.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

// 10^k rounded to extended, 0 <= k <= kLargestPower. Above 10^27 the C library's reading of
// "1e<k>" gives the correctly rounded value.
Extended powerOfTen(int k) {
  if (k <= kLargestExactPower) {
    return kExactPowers[static_cast<std::size_t>(k)];
  }
  std::array<char, 16> text{'1', 'e'};
  const auto end = std::to_chars(text.data() + 2, text.data() + text.size() - 1, k).ptr;
  *end = '\0';
  return strtold_l(text.data(), nullptr, cLocale());
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
int digitValue(char c) {
  return c - '0';
}

// m / 10^k for k beyond kLargestPower, where the power itself would overflow. The divisions run
// from the large pieces down so that every intermediate stays normal whenever the final value is
// not zero (m < 1.2e4932, so a non-zero value keeps each partial quotient above 1e-19); only the
// last division can underflow, which keeps a denormal result from being rounded twice.
Extended divideByHugePowerOfTen(Extended m, std::int64_t k) {
  // m * 10^-k < 1.2e4932 * 10^-9885 lies below half the smallest denormal (about 3.6e-4951).
  constexpr std::int64_t kBeyondDenormals = kLargestPower + 4953;
  if (k >= kBeyondDenormals) {
    return 0;
  }
  Extended x = m;
  while (k > kLargestPower) {
    const auto step = std::min<std::int64_t>(k - kLargestPower, kLargestPower);
    x /= powerOfTen(static_cast<int>(step));
    k -= step;
  }
  return x / powerOfTen(static_cast<int>(k));
}

// A long double -> double narrowing that really happens here: on x86-64 double arithmetic is
// SSE and a cast stores the value, but with x87 double arithmetic (i386) GCC in C++ mode may
// keep the 80-bit register value. The store through a volatile forces the rounding to double.
double narrowToDouble(Extended x) {
  volatile double d = static_cast<double>(x);
  return d;
}

// The double nearest 1e-8, formed the way the rounding rule needs it: 10^8 by squaring 10 three
// times (all exact), the reciprocal rounded to extended, then narrowed to double. Rounding twice
// is part of the rule; the result lies about 2.1e-25 above 1e-8.
double eightPlaceScale() {
  volatile Extended p = 10;  // volatile: formed at run time, under the installed rounding
  Extended tenToTheEighth = p;
  tenToTheEighth *= tenToTheEighth;
  tenToTheEighth *= tenToTheEighth;
  tenToTheEighth *= tenToTheEighth;
  volatile Extended reciprocal = 1 / tenToTheEighth;
  return narrowToDouble(reciprocal);
}

}  // namespace

namespace {

// A separator is one of one or two characters: a loop, not string_view::find, which calls
// memchr for every number.
bool isOneOf(char c, std::string_view separators) {
  for (const char s : separators) {
    if (c == s) {
      return true;
    }
  }
  return false;
}

// Inlined into textToNumber, whose every cell it scans.
[[gnu::always_inline]] inline NumberSpan scan(std::string_view text, std::size_t pos,
                                              std::string_view separators) {
  const std::size_t size = text.size();
  const auto digitsFrom = [&](std::size_t k) {
    while (k < size && isDigit(text[k])) {
      ++k;
    }
    return k;
  };
  const auto isSign = [&](std::size_t k) { return k < size && (text[k] == '+' || text[k] == '-'); };
  NumberSpan span;
  span.begin = pos;
  std::size_t i = pos;
  if (isSign(i)) {
    span.negative = text[i] == '-';
    ++i;
  }
  span.integerBegin = i;
  span.integerEnd = i = digitsFrom(i);
  span.hasSeparator = i < size && isOneOf(text[i], separators);
  if (span.hasSeparator) {
    ++i;
  }
  span.fractionBegin = i;
  span.fractionEnd = i = span.hasSeparator ? digitsFrom(i) : i;
  span.hasExponent = i < size && (text[i] == 'E' || text[i] == 'e');
  if (span.hasExponent) {
    ++i;
    if (isSign(i)) {
      span.negativeExponent = text[i] == '-';
      ++i;
    }
    span.exponentDigitsBegin = i;
    span.exponentDigitsEnd = digitsFrom(i);
  } else {
    span.exponentDigitsBegin = span.exponentDigitsEnd = i;
  }
  return span;
}

}  // namespace

NumberSpan scanNumber(std::string_view text, std::size_t pos, std::string_view separators) {
  return scan(text, pos, separators);
}

Extended textToNumber(std::string_view text, char separator) {
  // The conversion must not trap and leaves the caller's settings and flags as it found them,
  // also when it throws.
  const MaskedFloatingPoint masked;
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size && text[i] == ' ') {
    ++i;
  }
  // The scan: which characters form the mantissa and the exponent.
  const NumberSpan span = scan(text, i, std::string_view(&separator, 1));
  // A digit or the separator makes a mantissa: "," reads as 0.
  if (span.mantissaDigits() == 0 && !span.hasSeparator) {
    throw ConversionError(text);
  }
  i = span.end();
  while (i < size && text[i] == ' ') {
    ++i;
  }
  if (i != size) {
    throw ConversionError(text);
  }

  // The value. Up to 19 digits the running value is an integer below 2^64 and every extended
  // step m := m*10, m := m + digit is exact, so the integer accumulator gives the same bits.
  // From the 20th digit on each step rounds, in this order.
  std::uint64_t exact = 0;
  int exactDigits = 0;
  Extended m = 0;
  const auto addDigits = [&](std::size_t from, std::size_t to) {
    std::size_t k = from;
    for (; k < to && exactDigits < 19; ++k) {
      exact = exact * 10 + static_cast<std::uint64_t>(digitValue(text[k]));
      if (++exactDigits == 19) {
        m = static_cast<Extended>(exact);
      }
    }
    for (; k < to; ++k) {
      m *= 10;
      m += digitValue(text[k]);
    }
  };
  addDigits(span.integerBegin, span.integerEnd);
  addDigits(span.fractionBegin, span.fractionEnd);
  const auto fractionDigits = static_cast<std::int64_t>(span.fractionEnd - span.fractionBegin);
  if (exactDigits < 19) {
    m = static_cast<Extended>(exact);
  }

  // Reading stops after the digit that takes the value to 500 or more; one more digit is then
  // refused ("5000"), while "4999" and "1000" are read whole. No digits read as 0.
  std::int64_t exponent = 0;
  std::size_t k = span.exponentDigitsBegin;
  while (k < span.exponentDigitsEnd && exponent < 500) {
    exponent = 10 * exponent + digitValue(text[k++]);
  }
  if (k < span.exponentDigitsEnd) {
    throw ConversionError(text);
  }
  if (span.negativeExponent) {
    exponent = -exponent;
  }
  const bool negative = span.negative;

  if (std::isinf(m)) {
    throw ConversionError(text);
  }
  const std::int64_t scale = exponent - fractionDigits;
  Extended value = m;
  if (m == 0) {
    value = 0;  // whatever the scale: 0 * 10^4999 is no overflow
  } else if (scale > 0) {
    // m >= 1, so beyond 10^4932 the value overflows for certain.
    if (scale > kLargestPower) {
      throw ConversionError(text);
    }
    value = m * powerOfTen(static_cast<int>(scale));
  } else if (scale < 0) {
    value = -scale <= kLargestPower ? m / powerOfTen(static_cast<int>(-scale))
                                    : divideByHugePowerOfTen(m, -scale);
  }
  if (std::isinf(value)) {
    throw ConversionError(text);
  }
  return negative ? -value : value;
}

double roundToEightPlaces(Extended x) {
  const double d = narrowToDouble(x);
  if (std::isinf(d)) {
    throw OverflowError();
  }
  static const double s = eightPlaceScale();
  // Extended arithmetic is x87 at 64-bit precision: each operation below is rounded to extended
  // exactly once, there is no wider register format to keep excess bits in.
  const Extended q = static_cast<Extended>(d) / s;
  // To nearest, ties to even, under the installed mode. rint rather than nearbyint: the same
  // result, but nearbyint saves and restores the whole environment to keep the inexact flag.
  const Extended n = std::rint(q);
  // The comparison is written so that a NaN fails it as well.
  if (!(n >= -0x1p63L && n < 0x1p63L)) {
    throw InvalidOperationError();
  }
  if (n == 0) {
    return 0.0;  // never a negative zero
  }
  return narrowToDouble(n * s);
}

std::string numberToText(Extended value, char separator) {
  if (value == 0) {
    return "0";
  }
  const Extended magnitude = std::fabs(value);

  // |v| * 10^(18-D), with D such that 10^(D-1) <= |v| < 10^D. The logarithm only guesses D; the
  // guess is corrected on the scaled value itself.
  const auto scaled = [magnitude](int D) -> Extended {
    const int k = 18 - D;
    if (k >= 0) {
      if (k > kLargestPower) {  // a denormal: the power alone would overflow
        return magnitude * powerOfTen(k - kLargestPower) * powerOfTen(kLargestPower);
      }
      return magnitude * powerOfTen(k);
    }
    return magnitude / powerOfTen(-k);
  };
  constexpr Extended kSeventeenDigits = 1e17L;
  constexpr Extended kNineteenDigits = 1e18L;
  int D = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
  Extended whole = std::rint(scaled(D));
  for (int tries = 0; tries < 4; ++tries) {
    if (whole < kSeventeenDigits) {
      --D;
    } else if (whole > kNineteenDigits) {
      ++D;
    } else {
      break;
    }
    whole = std::rint(scaled(D));
  }
  if (whole == kNineteenDigits) {  // rounded up to nineteen digits
    whole = std::rint(whole / 10);
    ++D;
  }

  // Fifteen digits, rounded half up on the sixteenth.
  const auto eighteen = static_cast<std::uint64_t>(whole);
  std::uint64_t fifteen = eighteen / 1000;
  if ((eighteen / 100) % 10 >= 5) {
    ++fifteen;
    if (fifteen == 1'000'000'000'000'000) {
      fifteen = 100'000'000'000'000;
      ++D;
    }
  }
  std::array<char, 16> buffer{};
  std::to_chars(buffer.data(), buffer.data() + buffer.size(), fifteen);
  std::string_view digits(buffer.data(), 15);
  while (digits.size() > 1 && digits.back() == '0') {
    digits.remove_suffix(1);
  }
  const auto k = static_cast<int>(digits.size());

  std::string text;
  if (value < 0) {
    text += '-';
  }
  if (D < -3 || D > 15) {
    text += digits[0];
    if (k > 1) {
      text += separator;
      text += digits.substr(1);
    }
    text += 'E';
    text += decimalText(D - 1);
  } else if (D <= 0) {
    text += '0';
    text += separator;
    text.append(static_cast<std::size_t>(-D), '0');
    text += digits;
  } else {
    const auto integerDigits = static_cast<std::size_t>(D);
    text += digits.substr(0, integerDigits);
    if (k < D) {
      text.append(integerDigits - digits.size(), '0');
    } else if (k > D) {
      text += separator;
      text += digits.substr(integerDigits);
    }
  }
  return text;
}

std::string decimalText(std::int64_t value) {
  std::array<char, 24> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  return std::string(buffer.data(), end);
}

char DecimalSeparator::fromLocaleText(std::string_view utf8) {
  return utf8.size() == 1 ? utf8.front() : '.';
}

}  // namespace gauss
