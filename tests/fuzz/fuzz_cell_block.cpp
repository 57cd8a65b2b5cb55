// Fuzzes the clipboard block reader and writer against a reference split written character by
// character, without the reader's views, quote search memory or fast counting.
//
// Input: byte 0 picks the paste's step size, byte 1 where the block goes (near the end of the
// 32-bit range too), the rest is the clipboard text. Properties:
//   - splitBlock gives the reference's rows and cells;
//   - a BlockPaster, stepped in steps of that size, counts the reference's rows and cells,
//     writes every cell whose address lies in range with the reference's text and reports
//     their bounding rectangle;
//   - copy after paste gives the text back in its own form: the reference's quoting of the
//     cells (ragged rows filled with empty cells), which splits into those cells again and
//     comes back unchanged from a second paste and copy (one empty cell alone is copied as the
//     empty text, which pastes nothing).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solving/document/cell_block.h"
#include "solving/document/tables.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr std::int64_t LastAddress = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void fail(const char* what, std::string_view text) {
  __builtin_printf("property violated: %s for %zu bytes:", what, text.size());
  for (const char c : text) {
    __builtin_printf(" %02x", static_cast<unsigned char>(c));
  }
  __builtin_printf("\n");
  std::abort();
}

bool isLineEnd(std::string_view t, std::size_t i) {
  // A tab, an LF, a CR, or the end itself.
  return i == t.size() || t[i] == '\t' || t[i] == '\n' || t[i] == '\r';
}

// The rules read one character at a time.
Rows referenceSplit(std::string_view t) {
  Rows rows;
  if (t.empty() || t == "\n" || t == "\r" || t == "\r\n") {
    return rows;
  }
  std::vector<std::string> row;
  std::size_t i = 0;
  for (;;) {
    std::string cell;
    bool quoted = false;
    std::size_t next = i;
    if (i < t.size() && t[i] == '"') {
      std::string inner;
      std::size_t j = i + 1;
      while (j < t.size()) {
        if (t[j] == '"' && j + 1 < t.size() && t[j + 1] == '"') {
          inner += '"';
          j += 2;
        } else if (t[j] == '"') {
          break;
        } else {
          inner += t[j++];
        }
      }
      if (j < t.size() && isLineEnd(t, j + 1)) {
        quoted = true;
        cell = inner;
        next = j + 1;
      }
    }
    if (!quoted) {
      while (!isLineEnd(t, next)) {
        cell += t[next++];
      }
    }
    row.push_back(cell);
    // `next` is at the separator after the cell.
    if (next < t.size() && t[next] == '\t') {
      i = next + 1;
      continue;
    }
    rows.push_back(row);
    row.clear();
    // A CRLF is one line break.
    if (next + 1 < t.size() && t[next] == '\r' && t[next + 1] == '\n') {
      ++next;
    }
    if (next >= t.size() || next + 1 == t.size()) {
      return rows;  // the end, or the one line break that closes the last row
    }
    i = next + 1;
  }
}

std::string referenceQuote(const std::string& cell) {
  if (cell.find_first_of("\t\n\r\"") == std::string::npos) {
    return cell;
  }
  std::string out = "\"";
  for (const char c : cell) {
    out += c == '"' ? "\"\"" : std::string(1, c);
  }
  return out + "\"";
}

// What a copy of the pasted rectangle must give: every row as wide as the widest.
std::string referenceCopy(const Rows& rows) {
  std::size_t width = 0;
  for (const auto& r : rows) {
    width = std::max(width, r.size());
  }
  std::string text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r != 0) {
      text += '\n';
    }
    for (std::size_t c = 0; c < width; ++c) {
      if (c != 0) {
        text += '\t';
      }
      const std::string cell = c < rows[r].size() ? rows[r][c] : "";
      text += referenceQuote(cell);
    }
  }
  // An empty last row of one cell gets a line break of its own.
  if (width == 1 && rows.size() > 1 && rows.back()[0].empty()) {
    text += '\n';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::int64_t stepSize = 1 + data[0] % 8;
  std::int32_t col = 1 + data[1] % 3;
  std::int32_t row = 1 + (data[1] / 3) % 3;
  if (data[1] & 0x80) {
    col = static_cast<std::int32_t>(LastAddress - data[1] % 3);
  }
  if (data[1] & 0x40) {
    row = static_cast<std::int32_t>(LastAddress - (data[1] / 3) % 3);
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  const Rows expected = referenceSplit(text);
  if (gauss::splitBlock(text) != expected) {
    fail("splitBlock differs from the reference", text);
  }

  gauss::TextTable table(6, 6);
  gauss::BlockPaster paster(table, col, row, std::string(text));
  std::int64_t cells = 0;
  for (const auto& r : expected) {
    cells += static_cast<std::int64_t>(r.size());
  }
  if (paster.rowCount() != static_cast<std::int64_t>(expected.size()) ||
      paster.cellCount() != cells) {
    fail("row or cell count", text);
  }
  for (std::int64_t steps = 0; !paster.advance(stepSize); ++steps) {
    if (steps > cells) {
      fail("paste does not end", text);
    }
  }
  std::optional<gauss::CellRange> bounds;
  for (std::size_t r = 0; r < expected.size(); ++r) {
    for (std::size_t c = 0; c < expected[r].size(); ++c) {
      const std::int64_t tc = col + static_cast<std::int64_t>(c);
      const std::int64_t tr = row + static_cast<std::int64_t>(r);
      if (tc > LastAddress || tr > LastAddress) {
        continue;
      }
      const auto c32 = static_cast<std::int32_t>(tc);
      const auto r32 = static_cast<std::int32_t>(tr);
      if (table.cell(c32, r32) != expected[r][c]) {
        fail("pasted cell differs", text);
      }
      if (!bounds) {
        bounds = gauss::CellRange{c32, r32, c32, r32};
      }
      bounds->col1 = std::max(bounds->col1, c32);
      bounds->row1 = std::max(bounds->row1, r32);
    }
  }
  if (paster.written() != bounds) {
    fail("written rectangle", text);
  }
  // Copy after paste, for a block that fits whole.
  if (!bounds || bounds->row1 - bounds->row0 + 1 != static_cast<std::int64_t>(expected.size())) {
    return 0;
  }
  std::size_t width = 0;
  for (const auto& r : expected) {
    width = std::max(width, r.size());
  }
  if (bounds->col1 - bounds->col0 + 1 != static_cast<std::int64_t>(width)) {
    return 0;
  }
  const std::string copied = gauss::copyBlock(table, *bounds);
  if (copied != referenceCopy(expected)) {
    fail("copy differs from the reference copy", text);
  }
  if (copied.empty()) {
    return 0;  // one empty cell, copied as the empty text, which pastes nothing
  }
  Rows padded = expected;
  for (auto& r : padded) {
    r.resize(width);
  }
  if (gauss::splitBlock(copied) != padded) {
    fail("copy does not split into the pasted cells", text);
  }
  gauss::TextTable again(6, 6);
  const auto written = gauss::pasteBlock(again, bounds->col0, bounds->row0, copied);
  if (written != bounds || gauss::copyBlock(again, *bounds) != copied) {
    fail("copy, paste and copy again changes the text", text);
  }
  return 0;
}
