// The selector of N seen as data: its text, the value reading, set text with a once-only
// synchronous change notification, set value clamped to 1..10, steps, leave and the
// typed-character filter. The window's spin edit shows the text and forwards keys and clicks.
//
//   DimensionSelector s;             s.text() -> "5",  s.value() -> 5
//   s.setText("$C");                 s.value() -> 12   (read, not clamped)
//   s.leave();                       s.text() -> "10"
//   s.setText("1,");                 s.value() -> 1    (unreadable: the smallest value)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gauss {

class DimensionSelector {
 public:
  static constexpr std::int32_t MinValue = 1;
  static constexpr std::int32_t MaxValue = 10;

  explicit DimensionSelector(std::string text = "5") : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  // When `text` differs from the current text, it is taken and the change handler runs once,
  // before setText returns (it may call setText again; that nested change runs to completion).
  void setText(std::string text);

  // The text as a 32-bit integer: blanks in front, then a decimal with an optional sign
  // ("  -12", "+7") or a hexadecimal after "$", "x" or "0x" taken as two's complement
  // ("$1F" -> 31, "$FFFFFFFF" -> -1). Anything else ("", "-", "1,", "3 ", "2147483648",
  // "$100000000") is std::nullopt.
  static std::optional<std::int32_t> readInteger(std::string_view text);
  // The value reading: readInteger(text()) or MinValue. Not clamped.
  std::int32_t value() const;
  // setText(decimalText(clamp(v, 1, 10))).
  void setValue(std::int64_t v);
  void stepUp() { setValue(std::int64_t{value()} + 1); }
  void stepDown() { setValue(std::int64_t{value()} - 1); }
  // The keyboard focus left the selector: a value reading outside 1..10 is clamped.
  void leave();
  // The typed-character filter: digits, "+", "-", the decimal separator and control characters
  // below 32 except Enter (13) are accepted; everything else is refused (the window beeps).
  static bool acceptsTypedCharacter(char32_t c, char separator);

  void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }
  // One observer (the view): told of every change of the text, before the change handler
  // runs, so that a change made by a command is on screen whatever the handler does next.
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

 private:
  std::string text_;
  std::function<void()> changeHandler_;
  std::function<void()> observer_;
};

}  // namespace gauss
