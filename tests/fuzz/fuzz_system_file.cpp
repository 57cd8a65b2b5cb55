// Fuzzes the reading of system files: whatever the bytes, a file is either refused with a
// SystemFileError before any cell is written, or read into the tables; and a system read once,
// saved and read again gives the same texts, byte for byte, and the same N.
//
// Input: byte 0 picks the desktop (even: decimal comma, odd: full stop), the step size of the
// checking and writing (bits 1 to 4) and the type of the save (bits 5 and 6), the rest is the
// file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "solving/document/dimension_selector.h"
#include "solving/document/system_file.h"
#include "solving/document/tables.h"

namespace {

[[noreturn]] void fail(const char* what) {
  __builtin_printf("property violated: %s\n", what);
  std::abort();
}

struct Tables {
  gauss::TextTable a{11, 11};
  gauss::TextTable b{2, 11, "B"};
  gauss::DimensionSelector selector;
};

// Reads `bytes` into `t`; false when the file was refused, which must leave `t` untouched.
bool load(Tables& t, const std::string& bytes, char separator, std::int64_t step) {
  gauss::SystemLoader loader("fuzz.csv", bytes, separator);
  loader.setMemoryLimit(std::uint64_t{64} << 20);
  try {
    while (!loader.check(step)) {
    }
  } catch (const gauss::SystemFileError&) {
    if (t.selector.text() != "5" || !t.a.cell(1, 1).empty() || !t.b.cell(1, 1).empty()) {
      fail("a refused file wrote into the tables");
    }
    return false;
  }
  while (!loader.write(t.a, t.b, t.selector, step)) {
  }
  if (t.selector.text() != std::to_string(loader.equations())) {
    fail("N is not the file's number of rows");
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const char separator = data[0] % 2 == 0 ? ',' : '.';
  const std::int64_t step = 1 + data[0] / 2 % 16;
  const auto type = static_cast<gauss::FileType>(data[0] / 32 % 3);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Tables first;
  if (!load(first, bytes, separator, step)) {
    return 0;
  }
  const std::int32_t n = gauss::DimensionSelector::readInteger(first.selector.text()).value();
  gauss::SystemWriter writer(first.a, first.b, n, type);
  while (!writer.advance(step)) {
  }
  Tables second;
  if (!load(second, writer.text(), separator, step)) {
    fail("a saved system was refused");
  }
  if (second.selector.text() != first.selector.text()) {
    fail("N changed through saving");
  }
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      if (first.a.cell(c, r) != second.a.cell(c, r)) {
        fail("a coefficient changed through saving");
      }
    }
    if (first.b.cell(1, r) != second.b.cell(1, r)) {
      fail("a right-hand side changed through saving");
    }
  }
  return 0;
}
