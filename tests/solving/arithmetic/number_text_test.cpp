// Golden values come from the MPFR model in tests/solving/mpfr_reference.h, from hex-float
// literals, or were derived by hand (exact decimal expansions of the doubles involved).
#include "solving/arithmetic/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fpu_control.h>
#include <xmmintrin.h>

#include "solving/arithmetic/errors.h"
#include "tests/solving/expect_gauss_error.h"
#include "tests/solving/mpfr_reference.h"
#include "tests/solving/same_bits.h"

namespace gauss {
namespace {

using reference::DecimalNumber;
using testing::expectGaussError;
using testing::sameBits;

// At most `ulps` steps apart, with equal signs.
::testing::AssertionResult withinUlps(long double actual, long double expected, int ulps) {
  long double x = expected;
  for (int step = 0; step <= ulps; ++step) {
    if (actual == x && std::signbit(actual) == std::signbit(expected)) {
      return ::testing::AssertionSuccess();
    }
    x = std::nextafter(x, actual);
  }
  return sameBits(actual, expected) << " (more than " << ulps << " steps apart)";
}

long double nearest(const char* decimal) {
  const std::optional<long double> value = reference::nearestExtended(decimal);
  if (!value) {
    ADD_FAILURE() << decimal << " is beyond the extended range";
    return 0;
  }
  return *value;
}

// The text as written with "," turned into the form for a "." desktop: "," and "." trade places.
std::string forFullStopDesktop(std::string text) {
  for (char& c : text) {
    if (c == ',') {
      c = '.';
    } else if (c == '.') {
      c = ',';
    }
  }
  return text;
}

// The message quotes a refused text whole, unless a line break or more than 80 characters (the
// texts here are ASCII: bytes) end the quote early, at most 79 kept and marked by "…".
std::string conversionMessage(const std::string& text) {
  const std::string line = text.substr(0, text.find_first_of("\r\n"));
  const std::string quoted = line.size() == text.size() && text.size() <= 80
                                 ? text
                                 : line.substr(0, std::min<std::size_t>(line.size(), 79)) + "…";
  return "'" + quoted + "' ist kein gültiger Gleitkommawert";
}

// Expects the conversion error with the text quoted unchanged.
void expectRefused(const std::string& text, char separator) {
  SCOPED_TRACE("\"" + text + "\"");
  try {
    const long double value = textToNumber(text, separator);
    ADD_FAILURE() << "accepted as " << static_cast<double>(value);
  } catch (const ConversionError& error) {
    // what() is a C string and ends at an embedded NUL; message() and text() keep everything.
    EXPECT_EQ(error.message(), conversionMessage(text));
    if (text.find('\0') == std::string::npos) {
      EXPECT_EQ(error.what(), conversionMessage(text));
    }
    EXPECT_EQ(error.text(), text);
  }
}

struct Accepted {
  std::string text;
  const char* value;  // C syntax, for the reference
};

void expectAccepted(const std::vector<Accepted>& rows, char separator) {
  for (const Accepted& row : rows) {
    const std::string text = separator == ',' ? row.text : forFullStopDesktop(row.text);
    SCOPED_TRACE("\"" + text + "\"");
    EXPECT_TRUE(sameBits(textToNumber(text, separator), nearest(row.value)));
  }
}

void expectRefused(const std::vector<std::string>& rows, char separator) {
  for (const std::string& text : rows) {
    expectRefused(separator == ',' ? text : forFullStopDesktop(text), separator);
  }
}

// The scan alone: where each part of the number lies. `parts` writes the span as
// "sign|integer|separator fraction|E sign exponent|end", each part by its byte offsets.
std::string parts(const NumberSpan& s) {
  const auto range = [](std::size_t a, std::size_t b) {
    return std::to_string(a) + "-" + std::to_string(b);
  };
  std::string text = s.negative ? "-" : "+";
  text += "|" + range(s.integerBegin, s.integerEnd);
  text += "|" + std::string(s.hasSeparator ? "," : "") + range(s.fractionBegin, s.fractionEnd);
  text += "|" + std::string(s.hasExponent ? (s.negativeExponent ? "E-" : "E+") : "") +
          range(s.exponentDigitsBegin, s.exponentDigitsEnd);
  return text + "|" + std::to_string(s.end());
}

TEST(ScanNumber, PartsOfEachForm) {
  struct Case {
    const char* text;
    std::size_t pos;
    const char* separators;
    const char* parts;
  };
  const Case cases[] = {
      {"12,5", 0, ",", "+|0-2|,3-4|4-4|4"},
      {"x-12,5E-3 y", 1, ",", "-|2-4|,5-6|E-8-9|9"},
      {"+,5", 0, ",", "+|1-1|,2-3|3-3|3"},
      {"7,", 0, ",", "+|0-1|,2-2|2-2|2"},
      {"1E", 0, ",", "+|0-1|1-1|E+2-2|2"},
      {"1e+", 0, ",", "+|0-1|1-1|E+3-3|3"},
      {"1E5000", 0, ",", "+|0-1|1-1|E+2-6|6"},
      {"1.5 on a comma desktop", 0, ",", "+|0-1|1-1|1-1|1"},
      {"1.5 with either separator", 0, ",.", "+|0-1|,2-3|3-3|3"},
      {"12,5,3", 4, ",", "+|4-4|,5-6|6-6|6"},
      {"-", 0, ",", "-|1-1|1-1|1-1|1"},
      {"abc", 1, ",", "+|1-1|1-1|1-1|1"},
      {"", 0, ",", "+|0-0|0-0|0-0|0"},
      {"1-2", 1, ",", "-|2-3|3-3|3-3|3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parts(scanNumber(c.text, c.pos, c.separators)), c.parts);
  }
}

TEST(TextToNumber, AcceptedFormsWithEitherSeparator) {
  const std::vector<Accepted> rows = {
      {"3", "3"},
      {" -2,5 ", "-2.5"},
      {"+,5", "0.5"},
      {",", "0"},
      {"7,", "7"},
      {"-,", "-0"},
      {"1E3", "1000"},
      {"1e+3", "1000"},
      {"1000,000", "1000"},
      {"1,5E-3", "1.5e-3"},
      {"1E", "1"},
      {"1E-", "1"},
      {"1e+", "1"},
      {"2,5E-", "2.5"},
      {"1,000", "1"},
      {"1E4932", "1e4932"},
      {"1E1000", "1e1000"},
      {"1E-4999", "0"},
      {"0,1", "0.1"},
      {"-0,000000015", "-1.5e-8"},
      {"+12345,678E-3", "12.345678"},
  };
  expectAccepted(rows, ',');
  expectAccepted(rows, '.');
}

TEST(TextToNumber, GarbageWithEitherSeparator) {
  const std::vector<std::string> rows = {
      "",
      "   ",
      "-",
      "E5",
      "- 5",
      "0x1A",
      "1.5",
      "1.000",
      "1 000",
      "1,000,5",
      "1 E3",
      "1e 3",
      "1E+-3",
      "1E4933",
      "1E5000",
      "1E-5000",
      "\t3",
      "3\t",
      "+",
      "e",
      "++1",
      "--1",
      "+-1",
      "1-",
      "1+",
      "1E3E3",
      "1e3,5",
      ",,",
      "inf",
      "nan",
      "1f",
      "1 ,5",
      ", 5",
      "1E 3",
      "1\n",
      "\r1",
      "\v1",
      "\xC2\xA0"
      "1",
      std::string("1\0", 2),
      "\xEF\xBC\x95" /* fullwidth five */,
      "1e3 e",
      "E",
  };
  expectRefused(rows, ',');
  expectRefused(rows, '.');
}

TEST(TextToNumber, Separator) {
  // Only the given separator is a separator; there is no thousands separator.
  EXPECT_TRUE(sameBits(textToNumber("2,5", ','), 2.5L));
  expectRefused("2.5", ',');
  EXPECT_TRUE(sameBits(textToNumber("2.5", '.'), 2.5L));
  expectRefused("2,5", '.');
  expectRefused("1,234,5", ',');
  expectRefused("1.234.5", '.');
  // A desktop may name another single character; it takes the same place in the form.
  EXPECT_TRUE(sameBits(textToNumber("2'5", '\''), 2.5L));
  expectRefused("2,5", '\'');
}

TEST(TextToNumber, Exponent500Rule) {
  const std::vector<Accepted> accepted = {
      {"1E4932", "1e4932"},
      {"1E1000", "1e1000"},  // 1, 10, 100, 1000: read whole
      {"1E-4999", "0"},      // 4, 49, 499, 4999
      {"1E0005", "1e5"},
      {"1E00000000000000000000000000005", "1e5"},  // leading zeros cost nothing
      {"1E-0", "1"},
      {"0E4999", "0"},  // no overflow without a digit other than zero
      {"0,00E+4999", "0"},
  };
  expectAccepted(accepted, ',');
  // Beyond 10^27 the power of ten is itself rounded: the operation order decides the last bit.
  const std::vector<std::pair<std::string, DecimalNumber>> replayed = {
      {"1E499", {false, "1", 0, 499}},        {"1E+500", {false, "1", 0, 500}},
      {"1E-501", {false, "1", 0, -501}},      {"12E-0499", {false, "12", 0, -499}},
      {"-4,5E-4000", {true, "45", 1, -4000}},
  };
  for (const auto& [text, number] : replayed) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(sameBits(textToNumber(text, ','), *reference::replayTextToNumber(number)));
  }
  // 5000 stops at 500 with a 0 left over; so do 5001, 49999 (at 4999) and 6000.
  expectRefused(std::vector<std::string>{"1E5000", "1E-5000", "1E5001", "1E49999", "1E-6000",
                                         "0E5000", "1E+00005000", "1E4999"},
                ',');
}

TEST(TextToNumber, Blanks) {
  // Only code 32 is a blank, and only before the sign and after the number.
  expectAccepted({{"   3", "3"}, {"3   ", "3"}, {"  -3  ", "-3"}, {"1E3 ", "1000"}}, ',');
  expectRefused(std::vector<std::string>{"\t3", "3\t", "3\n", "\f3", "- 3", "+ 3", "3 ,5", "3, 5",
                                         "3 E2", "3E 2", "3E- 2", "1 2"},
                ',');
}

TEST(TextToNumber, NegativeZero) {
  for (const char* text : {"-0", "-,", "-0,000", "-0E4999", "-1E-4999", "-,0E-3"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(sameBits(textToNumber(text, ','), -0.0L));
  }
  EXPECT_TRUE(sameBits(textToNumber("0", ','), 0.0L));
  EXPECT_TRUE(sameBits(textToNumber("+0", ','), 0.0L));
}

TEST(TextToNumber, ErrorQuotesTheTextUnchangedOrItsStart) {
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "'' ist kein gültiger Gleitkommawert"},
      {"   ", "'   ' ist kein gültiger Gleitkommawert"},
      {" 1.5", "' 1.5' ist kein gültiger Gleitkommawert"},
      {"-", "'-' ist kein gültiger Gleitkommawert"},
      {"1E4933", "'1E4933' ist kein gültiger Gleitkommawert"},
      // "\000" is the NUL byte: what() would end after the 1.
      {"1\0002"s, "'1\0002' ist kein gültiger Gleitkommawert"s},
      // Longer than a line of the box: its first 79 characters and "…".
      {std::string(300, '1') + "x",
       "'" + std::string(79, '1') + "…' ist kein gültiger Gleitkommawert"},
  };
  for (const auto& [text, message] : rows) {
    SCOPED_TRACE("\"" + text + "\"");
    // clang 14 cannot capture a structured binding in a lambda: it takes a copy instead.
    expectGaussError<ConversionError>([t = text] { textToNumber(t, ','); }, message);
  }
}

TEST(TextToNumber, Limits) {
  EXPECT_TRUE(sameBits(textToNumber("0,1", ','), 0xc.ccccccccccccccdp-7L));
  EXPECT_TRUE(sameBits(textToNumber("1E4932", ','), nearest("1e4932")));
  // The largest finite value, 1.18973149535723176502e4932, and just beyond the range.
  // 21 digits and 10^4912 each round: the result is the largest value but two steps.
  EXPECT_TRUE(sameBits(textToNumber("1,18973149535723176502E4932", ','),
                       *reference::replayTextToNumber({false, "118973149535723176502", 20, 4932})));
  EXPECT_TRUE(withinUlps(textToNumber("1,18973149535723176502E4932", ','),
                         std::numeric_limits<long double>::max(), 2));
  EXPECT_TRUE(sameBits(textToNumber("-1,18E4932", ','), nearest("-1.18e4932")));
  expectRefused("1,19E4932", ',');
  expectRefused("-1,19E4932", ',');
  // A mantissa that overflows by itself is refused even when the exponent would bring it back.
  expectRefused("1" + std::string(4933, '0') + "E-4000", ',');
  // The smallest normal value and the denormals below it; 1E-4999 underflows silently to 0.
  EXPECT_TRUE(withinUlps(textToNumber("3,3621031431120935063E-4932", ','),
                         std::numeric_limits<long double>::min(), 1));
  EXPECT_TRUE(sameBits(textToNumber("3,6451995318824746025E-4951", ','), 0x1p-16445L));
  EXPECT_TRUE(sameBits(textToNumber("1,9E-4951", ','), 0x1p-16445L));
  EXPECT_TRUE(sameBits(textToNumber("1,8E-4951", ','), 0.0L));  // below half the smallest
  EXPECT_TRUE(sameBits(textToNumber("1E-4940", ','), nearest("1e-4940")));
  EXPECT_TRUE(sameBits(textToNumber("-1E-4999", ','), -0.0L));
}

TEST(TextToNumber, LongMantissaIsRoundedStepByStep) {
  // 30 digits: from the 20th on every m := m*10 + digit rounds; no digit count is too long.
  const std::vector<DecimalNumber> rows = {
      {false, "123456789012345678901234567890", 0, 0},
      {false, "123456789012345678901234567890", 15, 0},
      {true, "999999999999999999999999999999", 30, 0},
      {false, "18446744073709551615", 0, 0},  // 2^64 - 1: the first digit count that rounds
      {false, "18446744073709551617", 0, 0},
      {false, std::string(300, '7'), 300, 0},
  };
  for (const DecimalNumber& row : rows) {
    std::string text = (row.negative ? "-" : "") +
                       row.digits.substr(0, row.digits.size() - std::size_t(row.fractionDigits));
    if (row.fractionDigits > 0) {
      text += "," + row.digits.substr(row.digits.size() - std::size_t(row.fractionDigits));
    }
    SCOPED_TRACE(text);
    EXPECT_TRUE(sameBits(textToNumber(text, ','), *reference::replayTextToNumber(row)));
  }
  // The accumulated value may differ from the nearest one, but only in the last bits.
  const long double got = textToNumber("123456789012345678901234567890", ',');
  EXPECT_NEAR(static_cast<double>(got / nearest("123456789012345678901234567890") - 1), 0, 1e-18);
}

// Random texts: a deterministic generator, so that a failure can be replayed.
class GeneratedTexts : public ::testing::Test {
 protected:
  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  std::string digitRun(std::uint64_t count) {
    std::string run;
    for (std::uint64_t i = 0; i < count; ++i) {
      run += static_cast<char>('0' + below(10));
    }
    return run;
  }
  // A valid text for `number`, with blanks, sign and exponent spelt in one of the allowed ways.
  std::string spell(const DecimalNumber& number, std::int64_t integerDigits, char separator) {
    std::string text(below(3), ' ');
    text += number.negative ? "-" : (below(4) == 0 ? "+" : "");
    text += number.digits.substr(0, std::size_t(integerDigits));
    if (number.fractionDigits > 0 || number.digits.empty() || below(5) == 0) {
      text += separator;
      text += number.digits.substr(std::size_t(integerDigits));
    }
    if (number.exponent != 0 || below(3) == 0) {
      text += below(2) == 0 ? 'E' : 'e';
      const std::int64_t magnitude = number.exponent < 0 ? -number.exponent : number.exponent;
      text += number.exponent < 0 ? "-" : (below(3) == 0 ? "+" : "");
      text += std::string(below(3), '0');
      if (magnitude != 0 || below(2) == 0) {
        text += std::to_string(magnitude);
      }
    }
    text += std::string(below(3), ' ');
    return text;
  }

  std::mt19937_64 random_{20240611};
};

TEST_F(GeneratedTexts, WithinBoundsAreNearestAndFollowOperationOrder) {
  // At most 19 digits and a scale within +-27: one exact power, one rounding, so the result is
  // the extended real nearest to the decimal number.
  for (int i = 0; i < 5000; ++i) {
    DecimalNumber number;
    number.negative = below(2) == 0;
    const auto integerDigits = static_cast<std::int64_t>(below(20));
    number.fractionDigits = static_cast<std::int64_t>(below(std::uint64_t(20 - integerDigits)));
    number.digits = digitRun(std::uint64_t(integerDigits + number.fractionDigits));
    number.exponent = static_cast<std::int64_t>(below(55)) - 27 + number.fractionDigits;
    const char separator = below(2) == 0 ? ',' : '.';
    const std::string text = spell(number, integerDigits, separator);
    SCOPED_TRACE("\"" + text + "\"");
    const long double value = textToNumber(text, separator);
    ASSERT_TRUE(sameBits(value, *reference::nearestExtended(number)));
    ASSERT_TRUE(sameBits(value, *reference::replayTextToNumber(number)));
  }
}

TEST_F(GeneratedTexts, WholeRangeFollowsOperationOrder) {
  for (int i = 0; i < 5000; ++i) {
    DecimalNumber number;
    number.negative = below(2) == 0;
    const auto integerDigits = static_cast<std::int64_t>(below(30));
    number.fractionDigits = static_cast<std::int64_t>(below(30));
    number.digits = std::string(below(4) == 0 ? below(20) : 0, '0') +
                    digitRun(std::uint64_t(integerDigits + number.fractionDigits));
    const std::int64_t allIntegerDigits =
        static_cast<std::int64_t>(number.digits.size()) - number.fractionDigits;
    number.exponent = static_cast<std::int64_t>(below(9999)) - 4999;
    const std::string text = spell(number, allIntegerDigits, ',');
    SCOPED_TRACE("\"" + text + "\"");
    const std::int64_t scale = number.exponent - number.fractionDigits;
    std::optional<long double> value;
    try {
      value = textToNumber(text, ',');
    } catch (const ConversionError&) {
    }
    if (scale >= -4932 && scale <= 4932) {
      const std::optional<long double> expected = reference::replayTextToNumber(number);
      // Refused on both sides (overflow) is a match: there is no value to compare then.
      ASSERT_EQ(value.has_value(), expected.has_value());
      if (value) {
        ASSERT_TRUE(sameBits(*value, *expected));
      }
    } else {
      // 10^|scale| itself is beyond the range: what counts is that overflow is refused and that
      // tiny values come out as the nearest denormal (or zero), give or take the last bit.
      const std::optional<long double> expected = reference::replayWithExactScale(number);
      ASSERT_EQ(value.has_value(), expected.has_value());
      if (value) {
        ASSERT_TRUE(withinUlps(*value, *expected, 2));
      }
    }
  }
}

TEST(TextToNumber, HugeNegativeScaleUnderflowsLikeTheNearestValue) {
  // Scales below -4932, where 10^|scale| is no extended value. The division is split; a
  // denormal result is rounded once, at the last division, and so is the nearest one.
  for (const char* text : {"1E-4940", "7E-4951", "1E-4933", "99E-4934", "-5,5E-4948",
                           "1234567890123456789E-4960", "0,000000001E-4930", "1E-4950"}) {
    SCOPED_TRACE(text);
    std::string decimal(text);
    std::replace(decimal.begin(), decimal.end(), ',', '.');
    EXPECT_TRUE(sameBits(textToNumber(text, ','), nearest(decimal.c_str())));
  }
  // Normal results are within a step or two of the exact scaling of the accumulated mantissa.
  const std::vector<std::pair<std::string, DecimalNumber>> normal = {
      {"123456789012345678901234567890E-4970", {false, "123456789012345678901234567890", 0, -4970}},
      {"1" + std::string(200, '0') + "E-4999", {false, "1" + std::string(200, '0'), 0, -4999}},
      {std::string(4000, '9') + "E-4999", {false, std::string(4000, '9'), 0, -4999}},
      {"1234567890123456789E-4940", {false, "1234567890123456789", 0, -4940}},
      // A scale of -9840 still leaves a denormal, 1e-4941, when the mantissa is long enough.
      {"0,1" + std::string(4899, '0') + "E-4940",
       {false, "01" + std::string(4899, '0'), 4900, -4940}},
  };
  for (const auto& [text, number] : normal) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_TRUE(withinUlps(textToNumber(text, ','), *reference::replayWithExactScale(number), 2));
  }
  EXPECT_TRUE(sameBits(textToNumber("0," + std::string(5000, '0') + "1E-4999", ','), 0.0L));
}

TEST(TextToNumber, LeavesFloatingPointEnvironmentAsFound) {
  installFloatingPointEnvironment();
  fenv_t before;
  fegetenv(&before);
  feraiseexcept(FE_DIVBYZERO);  // a flag the caller had: it stays
  for (const char* text : {"0,1", "1E-4999", "1E4932", "1E4933", "x", "1E-4940"}) {
    try {
      textToNumber(text, ',');
    } catch (const ConversionError&) {
    }
  }
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_DIVBYZERO);
  fpu_control_t controlWord = 0;
  _FPU_GETCW(controlWord);
  EXPECT_EQ(controlWord, before.__control_word);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before.__mxcsr & ~0x3Fu);
  // Without flags before, none after: inexact, underflow and overflow all happened inside.
  feclearexcept(FE_ALL_EXCEPT);
  for (const char* text : {"0,1", "1E-4999", "1E4933", "1,5E300"}) {
    try {
      textToNumber(text, ',');
    } catch (const ConversionError&) {
    }
  }
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
}

TEST(TextToNumber, DoesNotTrapWhenTheCallerUnmaskedExceptions) {
  installFloatingPointEnvironment();
  feenableexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT | FE_INVALID);
  fpu_control_t unmasked = 0;
  _FPU_GETCW(unmasked);
  EXPECT_THROW(textToNumber("1E4933", ','), ConversionError);
  EXPECT_THROW(textToNumber("9E4932", ','), ConversionError);
  EXPECT_TRUE(sameBits(textToNumber("1E-4999", ','), 0.0L));
  EXPECT_TRUE(sameBits(textToNumber("0,1", ','), 0xc.ccccccccccccccdp-7L));
  fpu_control_t after = 0;
  _FPU_GETCW(after);
  EXPECT_EQ(after, unmasked);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
  installFloatingPointEnvironment();
}

TEST(TextToNumber, IgnoresGlobalLocale) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  }
  expectRefused("1,5E300", '.');
  EXPECT_TRUE(sameBits(textToNumber("1.5E300", '.'), nearest("1.5e300")));
  EXPECT_EQ(numberToText(2.5L, '.'), "2.5");
  std::setlocale(LC_ALL, "C");
}

TEST(FloatingPointEnvironment, InstallMasksEverythingAtFullPrecision) {
  fesetround(FE_UPWARD);
  feraiseexcept(FE_OVERFLOW | FE_INEXACT);
  installFloatingPointEnvironment();
  fpu_control_t controlWord = 0;
  _FPU_GETCW(controlWord);
  EXPECT_EQ(controlWord, 0x037F);  // 64-bit significand, to nearest, all masked
  EXPECT_EQ(_mm_getcsr(), 0x1F80u);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_EQ(fegetround(), FE_TONEAREST);
}

// ---------------------------------------------------------------------------------------------

void expectRoundedLikeReference(long double x) {
  const reference::EightPlaces expected = reference::referenceRoundToEightPlaces(x);
  try {
    const double got = roundToEightPlaces(x);
    ASSERT_EQ(expected.fault, reference::EightPlaces::Fault::None);
    ASSERT_TRUE(sameBits(got, expected.value));
  } catch (const OverflowError&) {
    ASSERT_EQ(expected.fault, reference::EightPlaces::Fault::Overflow);
  } catch (const InvalidOperationError&) {
    ASSERT_EQ(expected.fault, reference::EightPlaces::Fault::InvalidOperation);
  }
}

TEST(RoundToEightPlaces, ScaleIsTheDoubleNearestOneHundredMillionth) {
  // The double nearest 1e-8 is 0x1.5798ee2308c3ap-27; rounding 1/10^8 first to extended and
  // then to double lands there too. It lies 2.09e-25 above 1e-8.
  EXPECT_EQ(reference::eightPlaceScale(), 0x1.5798ee2308c3ap-27);
  EXPECT_EQ(roundToEightPlaces(1), 1.0);
  EXPECT_EQ(roundToEightPlaces(0x1.5798ee2308c3ap-27L), 0x1.5798ee2308c3ap-27);
}

TEST(RoundToEightPlaces, TiesToEven) {
  // 0,000000005 / s is exactly 0,5 and goes to the even 0; 0,000000015 lies just below 1,5 and
  // gives 1E-8; 0,000000035 lies just above 3,5 and gives 4E-8.
  EXPECT_TRUE(sameBits(roundToEightPlaces(textToNumber("0,000000005", ',')), 0.0));
  EXPECT_EQ(roundToEightPlaces(textToNumber("0,000000015", ',')), 0x1.5798ee2308c3ap-27);
  EXPECT_EQ(roundToEightPlaces(textToNumber("0,000000035", ',')), 4e-8);
  EXPECT_EQ(roundToEightPlaces(textToNumber("0,000000025", ',')), 2e-8);
  for (const char* text : {"0,000000005", "0,000000015", "0,000000035", "0,000000025",
                           "-0,000000005", "-0,000000035", "2,500000005", "0,123456785"}) {
    SCOPED_TRACE(text);
    expectRoundedLikeReference(textToNumber(text, ','));
  }
}

TEST(RoundToEightPlaces, RoundingResultZero) {
  // Never a negative zero, whatever the sign of what rounded to zero.
  for (const long double x :
       {-0.000000001L, -0.0L, 0.0L, 0.000000004L, -0.000000005L, -1e-400L, -0x1p-16445L, 1e-320L}) {
    SCOPED_TRACE(static_cast<double>(x));
    EXPECT_TRUE(sameBits(roundToEightPlaces(x), 0.0));
  }
}

TEST(RoundToEightPlaces, Limits) {
  EXPECT_EQ(roundToEightPlaces(92233720368.0L), 92233720368.0);
  EXPECT_EQ(roundToEightPlaces(-92233720368.0L), -92233720368.0);
  EXPECT_THROW(roundToEightPlaces(92233720369.0L), InvalidOperationError);
  EXPECT_THROW(roundToEightPlaces(-92233720369.0L), InvalidOperationError);
  EXPECT_THROW(roundToEightPlaces(1e15L), InvalidOperationError);
  EXPECT_THROW(roundToEightPlaces(1e400L), OverflowError);
  EXPECT_THROW(roundToEightPlaces(-1e400L), OverflowError);
  EXPECT_THROW(roundToEightPlaces(std::numeric_limits<long double>::max()), OverflowError);
  // The double maximum itself narrows fine and then fails on the 64-bit integer.
  EXPECT_THROW(roundToEightPlaces(std::numeric_limits<double>::max()), InvalidOperationError);
  try {
    roundToEightPlaces(1e400L);
  } catch (const GaussError& error) {
    EXPECT_STREQ(error.what(), "Gleitkommaüberlauf");
  }
  try {
    roundToEightPlaces(1e15L);
  } catch (const GaussError& error) {
    EXPECT_STREQ(error.what(), "Ungültige Gleitkommaoperation");
  }
  // Around the edge of the 64-bit integer, n = 2^63 - 1 and n = 2^63.
  for (const long double x : {92233720368.54775807L, 92233720368.547758L, 92233720368.54776L,
                              -92233720368.54775808L, -92233720368.5477581L}) {
    SCOPED_TRACE(static_cast<double>(x));
    expectRoundedLikeReference(x);
  }
}

TEST(RoundToEightPlaces, MatchesReferenceOverAllMagnitudes) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // A random significand at a random decimal magnitude from 1e-12 to 1e12.
    const long double unit = static_cast<long double>(random() >> 1) * 0x1p-63L;  // [0, 1)
    const int magnitude = static_cast<int>(random() % 25) - 12;
    long double x = unit * std::pow(10.0L, static_cast<long double>(magnitude));
    if (random() % 2 == 0) {
      x = -x;
    }
    SCOPED_TRACE(static_cast<double>(x));
    expectRoundedLikeReference(x);
  }
}

// ---------------------------------------------------------------------------------------------

struct Shown {
  long double value;
  std::string text;  // with ","
};

void expectShown(const std::vector<Shown>& rows) {
  for (const Shown& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(numberToText(row.value, ','), row.text);
    EXPECT_EQ(numberToText(row.value, '.'), forFullStopDesktop(row.text));
    EXPECT_EQ(reference::referenceNumberText(row.value, ','), row.text);  // checks the model too
  }
}

TEST(NumberToText, FixedAndScientificLayout) {
  expectShown({
      {3, "3"},
      {-2, "-2"},
      {0.5, "0,5"},
      {10, "10"},
      {100.25, "100,25"},
      {0.001, "0,001"},
      {0.0001, "0,0001"},        // D = -3: still fixed
      {0.00009999, "9,999E-5"},  // D = -4: scientific
      {0.00012345, "0,00012345"},
      {0.00001234, "1,234E-5"},
      {0.00000123, "1,23E-6"},
      {1e-8, "1E-8"},
      {-1.5e-7, "-1,5E-7"},
      {1234567.89, "1234567,89"},
      {12345678901.5, "12345678901,5"},
      {92233720368.0, "92233720368"},
      {1e14, "100000000000000"},  // D = 15: fixed, filled with zeros
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},  // D = 16: scientific
      {1e20, "1E20"},
      {123456789012345678.0, "1,23456789012346E17"},
      {1e300, "1E300"},
      {1e-300, "1E-300"},
      {0x1p-1074, "4,94065645841247E-324"},
  });
}

TEST(NumberToText, ZeroOfEitherSign) {
  EXPECT_EQ(numberToText(0.0L, ','), "0");
  EXPECT_EQ(numberToText(-0.0L, ','), "0");
}

TEST(NumberToText, Carrying) {
  expectShown({
      // 99999999.99999998509... : eighteen digits 999999999999999985, the carry leaves "1".
      {99999999.99999999, "100000000"},
      {1 - 0x1p-53, "1"},  // 0.999999999999999888...
      // 0.0000999999999999999912... carries into the fixed form.
      {9.999999999999999e-05, "0,0001"},
      {-9.999999999999999e-05, "-0,0001"},
      // 12345678.1234567798674...: eighteen digits 123456781234567799, half up on the 16th.
      {12345678.12345678, "12345678,1234568"},
      // 2.42107249376944499...: rounded to eighteen digits first (...944500), so the sixteenth
      // digit becomes a 5 and the fifteenth goes up, although the exact value lies below the
      // halfway point.
      {0x1.35e5b416fe123p+1, "2,42107249376945"},
      // 0.12345678901234549695...: eighteen digits ...345497, the sixteenth is 4: no carry.
      {0.1234567890123455, "0,123456789012345"},
  });
}

TEST(NumberToText, ExtendedValuesOutsideTheRoundingsReach) {
  // Values the eight-place rounding never produces still get a text.
  expectShown({{std::numeric_limits<long double>::max(), "1,18973149535723E4932"},
               {0x1p-16445L, "3,64519953188247E-4951"},
               {std::numeric_limits<long double>::min(), "3,36210314311209E-4932"}});
}

TEST(NumberToText, MatchesReferenceOverAllMagnitudes) {
  // Doubles with a random significand from 1e-10 to 1e44, where 10^(18-D) is an exact power.
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    const int exponent = static_cast<int>(random() % 180) - 33;
    double v = std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52, exponent);
    if (random() % 2 == 0) {
      v = -v;
    }
    SCOPED_TRACE(v);
    ASSERT_EQ(numberToText(v, ','), reference::referenceNumberText(v, ','));
  }
}

TEST(NumberToText, RoundTripsThroughTheRounding) {
  // What the rounding and the text produce reads back to the same text; below 1e7 the text
  // holds every digit, so the double itself comes back.
  std::mt19937_64 random(13);
  for (int i = 0; i < 20000; ++i) {
    const long double unit = static_cast<long double>(random() >> 1) * 0x1p-63L;
    const int magnitude = static_cast<int>(random() % 21) - 10;  // below 9.2e10
    const long double x = unit * std::pow(10.0L, static_cast<long double>(magnitude));
    const char separator = random() % 2 == 0 ? ',' : '.';
    const double r = roundToEightPlaces(random() % 2 == 0 ? x : -x);
    const std::string text = numberToText(r, separator);
    SCOPED_TRACE(text);
    const double back = roundToEightPlaces(textToNumber(text, separator));
    ASSERT_EQ(numberToText(back, separator), text);
    if (std::fabs(r) < 1e7) {
      ASSERT_TRUE(sameBits(back, r));
    }
  }
}

// ---------------------------------------------------------------------------------------------

// One equation a*x = b: the solve is b / a in extended, then rounding and text.
struct WorkedExample {
  std::string a;
  std::string b;
  std::string shown;  // or the error message
};

std::string solveOneEquation(const WorkedExample& row, char separator) {
  try {
    const long double a =
        textToNumber(separator == ',' ? row.a : forFullStopDesktop(row.a), separator);
    const long double b =
        textToNumber(separator == ',' ? row.b : forFullStopDesktop(row.b), separator);
    return numberToText(roundToEightPlaces(b / a), separator);
  } catch (const GaussError& error) {
    return error.what();
  }
}

TEST(WorkedExamples, OneEquationWithEitherSeparator) {
  const std::vector<WorkedExample> rows = {
      {"1", "3", "3"},
      {"1", "-2", "-2"},
      {"3", "1", "0,33333333"},
      {"3", "2", "0,66666667"},
      {"3", "-1", "-0,33333333"},
      {"7", "100", "14,28571429"},
      {"1", "0,0001", "0,0001"},
      {"1", "0,00009999", "9,999E-5"},
      {"1", "0,00012345", "0,00012345"},
      {"1", "0,00001234", "1,234E-5"},
      {"1", "0,00000123", "1,23E-6"},
      {"1", "0,00000001", "1E-8"},
      {"1", "0,000000006", "1E-8"},
      {"1", "0,000000004", "0"},
      {"1", "-0,000000001", "0"},
      {"1", "0,000000005", "0"},
      {"1", "0,000000015", "1E-8"},
      {"1", "0,000000035", "4E-8"},
      {"1", "1234567,89", "1234567,89"},
      {"1", "12345678,12345678", "12345678,1234568"},
      {"1", "99999999,99999999", "100000000"},
      {"1", "12345678901,5", "12345678901,5"},
      {"1", "92233720368", "92233720368"},
      {"1", "92233720369", "Ungültige Gleitkommaoperation"},
      {"1", "1E15", "Ungültige Gleitkommaoperation"},
      {"1", "1E400", "Gleitkommaüberlauf"},
  };
  for (const char separator : {',', '.'}) {
    for (const WorkedExample& row : rows) {
      SCOPED_TRACE(row.a + " * x = " + row.b);
      const std::string expected = separator == ',' ? row.shown : forFullStopDesktop(row.shown);
      EXPECT_EQ(solveOneEquation(row, separator), expected);
    }
  }
}

// ---------------------------------------------------------------------------------------------

TEST(DecimalText, PlainDigits) {
  const std::vector<std::pair<std::int64_t, std::string>> rows = {
      {0, "0"},
      {1, "1"},
      {10, "10"},
      {-42, "-42"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [value, text] : rows) {
    EXPECT_EQ(decimalText(value), text);
  }
}

TEST(DecimalSeparator, FromLocaleText) {
  EXPECT_EQ(DecimalSeparator::fromLocaleText(","), ',');
  EXPECT_EQ(DecimalSeparator::fromLocaleText("."), '.');
  EXPECT_EQ(DecimalSeparator::fromLocaleText("'"), '\'');
  EXPECT_EQ(DecimalSeparator::fromLocaleText(""), '.');          // setting missing
  EXPECT_EQ(DecimalSeparator::fromLocaleText(",,"), '.');        // longer than one character
  EXPECT_EQ(DecimalSeparator::fromLocaleText("\xD9\xAB"), '.');  // Arabic separator, 2 bytes
  DecimalSeparator separator;
  EXPECT_EQ(separator.get(), '.');
  separator.set(',');
  EXPECT_EQ(separator.get(), ',');
}

}  // namespace
}  // namespace gauss
