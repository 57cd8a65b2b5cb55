// Fuzzes the cell-text conversion and the selector's value reading with arbitrary bytes.
//
// Input: byte 0 picks the separator (',' or '.' mostly, sometimes the byte itself), byte 1
// picks how the value under test is derived, the rest is the text. Properties:
//   - no crash and no sanitizer report; only the system's own errors are thrown;
//   - for every value x derived below, t = numberToText(roundToEightPlaces(x), sep) reads back,
//     and numberToText(roundToEightPlaces(textToNumber(t, sep)), sep) == t;
//   - below 1e7 the rounded double itself comes back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "solving/arithmetic/errors.h"
#include "solving/arithmetic/number_text.h"
#include "solving/document/dimension_selector.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  __builtin_printf("property violated: %s for \"%s\"\n", what, text.c_str());
  std::abort();
}

void checkRoundTrip(gauss::Extended x, char separator) {
  double r = 0;
  try {
    r = gauss::roundToEightPlaces(x);
  } catch (const gauss::OverflowError&) {
    return;  // beyond the double range: no text
  } catch (const gauss::InvalidOperationError&) {
    if (std::fabs(x) < 9.2e10L) {
      fail("invalid operation below 9.2e10", std::to_string(static_cast<double>(x)));
    }
    return;
  }
  const std::string text = gauss::numberToText(r, separator);
  gauss::Extended back = 0;
  try {
    back = gauss::textToNumber(text, separator);
  } catch (const gauss::ConversionError&) {
    fail("shown text does not read back", text);
  }
  const double again = gauss::roundToEightPlaces(back);
  if (gauss::numberToText(again, separator) != text) {
    fail("round trip not stable", text);
  }
  if (std::fabs(r) < 1e7 && again != r) {
    fail("double did not come back", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const auto separatorByte = static_cast<char>(data[0]);
  const char separator = data[0] % 4 == 0 ? separatorByte : (data[0] % 4 == 1 ? '.' : ',');
  const std::uint8_t mode = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  // The selector reads any text without throwing.
  (void)gauss::DimensionSelector::readInteger(text);

  std::optional<gauss::Extended> value;
  try {
    value = gauss::textToNumber(text, separator);
  } catch (const gauss::ConversionError& error) {
    if (error.text() != text) {
      fail("error does not quote the text", std::string(text));
    }
  }
  if (value && !std::isfinite(*value)) {
    fail("non-finite value accepted", std::string(text));
  }

  // The round trip only makes sense where digits, signs and "E" cannot be the separator.
  if (separator != ',' && separator != '.') {
    return 0;
  }
  if (value) {
    checkRoundTrip(*value, separator);
    checkRoundTrip(*value / 7, separator);
  }
  // A value straight from the bytes: a finite extended bit pattern, or a double.
  if (mode % 2 == 0 && size >= 2 + 10) {
    gauss::Extended x = 0;
    std::memcpy(&x, data + 2, 10);
    if (std::isfinite(x)) {
      checkRoundTrip(x, separator);
      gauss::numberToText(x, separator);  // any finite value gets a text
    }
  } else if (size >= 2 + 8) {
    double d = 0;
    std::memcpy(&d, data + 2, 8);
    if (std::isfinite(d)) {
      checkRoundTrip(d, separator);
      gauss::numberToText(d, separator);
    }
  }
  return 0;
}
