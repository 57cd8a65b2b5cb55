// The errors of the solving layer. Each carries the exact German message (UTF-8) that the
// window's error display shows; they are raised where the fault is found and caught only at
// the outermost event dispatch.
//
//   throw ConversionError("1.5")   -> message() == "'1.5' ist kein gültiger Gleitkommawert"
//   throw IntegerOverflowError()   -> message() == what() == "Integerüberlauf"
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gauss {

class GaussError : public std::runtime_error {
 public:
  explicit GaussError(const std::string& message);
  // The whole message. what() is a C string and ends at the first NUL byte, which a cell text
  // pasted from elsewhere may carry; message() keeps every byte. Shared, so that copying the
  // error cannot throw.
  const std::string& message() const noexcept { return *message_; }

 private:
  std::shared_ptr<const std::string> message_;
};

// The text-to-number conversion met a text that is not a number, or one too large for the
// extended format. The message quotes the text unchanged, blanks included, or, where it is too
// long for a line of the box or holds a line break, its start and "…" (quotedStart);
// text() keeps the whole text.
class ConversionError : public GaussError {
 public:
  explicit ConversionError(std::string_view text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class InvalidOperationError : public GaussError {
 public:
  InvalidOperationError() : GaussError("Ungültige Gleitkommaoperation") {}
};

// Raised by no code today: every divisor of the solve command is a pivot of at least
// PivotThreshold in magnitude, and the number conversions divide only by powers of ten. It stays
// with its message among the arithmetic errors, for a division that can meet a zero.
class DivisionByZeroError : public GaussError {
 public:
  DivisionByZeroError() : GaussError("Gleitkommadivision durch Null") {}
};

class OverflowError : public GaussError {
 public:
  OverflowError() : GaussError("Gleitkommaüberlauf") {}
};

class RangeError : public GaussError {
 public:
  RangeError() : GaussError("Fehler bei Bereichsprüfung") {}
};

class IntegerOverflowError : public GaussError {
 public:
  IntegerOverflowError() : GaussError("Integerüberlauf") {}
};

// The solve command's arrays for this many equations do not fit the machine's memory. Decided
// before anything is allocated.
class OutOfMemoryError : public GaussError {
 public:
  explicit OutOfMemoryError(std::int64_t equations);
};

}  // namespace gauss
