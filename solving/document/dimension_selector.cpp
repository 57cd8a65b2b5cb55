#include "solving/document/dimension_selector.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

#include "solving/arithmetic/number_text.h"
#include "solving/document/state_lease.h"

namespace gauss {

void DimensionSelector::setText(std::string text) {
  // Refused while a long command holds the state (solving/document/state_lease.h): N must stay the
  // N the running solve works on.
  if (text == text_ || !StateLease::writesAllowed()) {
    return;
  }
  text_ = std::move(text);
  if (observer_) {
    observer_();
  }
  if (changeHandler_) {
    changeHandler_();
  }
}

namespace {

// Digits only, every one of them, in `base`; std::nullopt for no digits, any other character
// (a sign included: from_chars takes none for an unsigned type) or a value beyond 32 bits.
std::optional<std::uint32_t> readDigits(std::string_view digits, int base) {
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const char* const end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> DimensionSelector::readInteger(std::string_view text) {
  std::string_view rest = text.substr(std::min(text.find_first_not_of(' '), text.size()));

  std::size_t hexPrefix = 0;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hexPrefix = 2;
  } else if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
    hexPrefix = 1;
  }
  if (hexPrefix != 0) {
    const std::optional<std::uint32_t> bits = readDigits(rest.substr(hexPrefix), 16);
    if (!bits) {
      return std::nullopt;
    }
    // Taken as two's complement: $FFFFFFFF reads as -1.
    return static_cast<std::int32_t>(*bits);
  }

  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) {
    rest.remove_prefix(1);
  }
  const std::optional<std::uint32_t> magnitude = readDigits(rest, 10);
  if (!magnitude) {
    return std::nullopt;
  }
  // The magnitude may reach 2^31 for the negative end of the range.
  const std::int64_t value = negative ? -std::int64_t{*magnitude} : std::int64_t{*magnitude};
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t DimensionSelector::value() const {
  return readInteger(text_).value_or(MinValue);
}

void DimensionSelector::setValue(std::int64_t v) {
  setText(decimalText(std::clamp<std::int64_t>(v, MinValue, MaxValue)));
}

void DimensionSelector::leave() {
  const std::int32_t v = value();
  if (v < MinValue || v > MaxValue) {
    setValue(v);
  }
}

bool DimensionSelector::acceptsTypedCharacter(char32_t c, char separator) {
  if (c >= U'0' && c <= U'9') {
    return true;
  }
  if (c == U'+' || c == U'-') {
    return true;
  }
  if (c == static_cast<char32_t>(static_cast<unsigned char>(separator))) {
    return true;
  }
  return c < 32 && c != 13;
}

}  // namespace gauss
