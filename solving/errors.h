// The errors of the solving layer. Each carries the exact German message (UTF-8) that the
// window's error display shows; they are raised where the fault is found and caught only at
// the outermost event dispatch.
//
//   throw ConversionError("1.5")   -> what() == "'1.5' ist kein gültiger Gleitkommawert"
//   throw IntegerOverflowError()   -> what() == "Integerüberlauf"
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gauss {

class GaussError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text-to-number conversion met a text that is not a number, or one too large for the
// extended format. The message quotes the whole text unchanged, blanks included.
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
