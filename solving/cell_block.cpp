/*
 * Turns a cell range into text with tabs between cells and newlines between rows, and writes such
 * text back into a table. Copying walks the range row by row; pasting first has splitBlock cut the
 * text into rows of cells, then stores them from a given top-left cell on. Nothing is quoted or
 * escaped, so a tab or newline inside a cell comes back as a cell or row boundary.
 */
#include "solving/cell_block.h"

#include <algorithm>
#include <limits>

namespace gauss {

SelectionTooLargeError::SelectionTooLargeError()
    : GaussError("Die Auswahl ist zu groß zum Kopieren: höchstens " +
                 std::to_string(MaxCopiedCells) + " Zellen") {}

std::string copyBlock(const TextTable& table, const CellRange& range) {
  const std::int64_t cols = std::int64_t{range.col1} - range.col0 + 1;
  const std::int64_t rows = std::int64_t{range.row1} - range.row0 + 1;
  // Dividing avoids the product, which could overflow 64 bits for extreme ranges. With a limit of
  // 10 and 3 rows, 10 / 3 = 3, so 4 columns are refused.
  if (cols > 0 && rows > 0 && cols > MaxCopiedCells / rows) {
    throw SelectionTooLargeError();
  }
  std::string text;
  // 64-bit counters let the loop end even when the last row is the largest 32-bit value.
  for (std::int64_t r = range.row0; r <= range.row1; ++r) {
    if (r != range.row0) {
      text += '\n';
    }
    for (std::int64_t c = range.col0; c <= range.col1; ++c) {
      if (c != range.col0) {
        text += '\t';
      }
      text += table.cell(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
    }
  }
  return text;
}

std::vector<std::vector<std::string>> splitBlock(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  // A spreadsheet ends its block with a line break; that break closes the last row instead
  // of opening an empty one.
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return rows;
  }
  std::size_t lineStart = 0;
  // "<=" keeps a last empty line: "a\n\n" has become "a\n" and gives the rows {"a"} and {""}.
  while (lineStart <= text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) {
      lineEnd = text.size();
    }
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    std::vector<std::string>& cells = rows.emplace_back();
    std::size_t cellStart = 0;
    while (true) {
      const std::size_t tab = line.find('\t', cellStart);
      // A row has at least one cell, and "a\t" gives "a" and "".
      cells.emplace_back(line.substr(
          cellStart, tab == std::string_view::npos ? std::string_view::npos : tab - cellStart));
      if (tab == std::string_view::npos) {
        break;
      }
      cellStart = tab + 1;
    }
    lineStart = lineEnd + 1;
  }
  return rows;
}

std::optional<CellRange> pasteBlock(TextTable& table, std::int32_t col, std::int32_t row,
                                    std::string_view text) {
  constexpr std::int64_t kLast = std::numeric_limits<std::int32_t>::max();
  const auto rows = splitBlock(text);
  // One notification for the whole block: the view repaints once.
  const TextTable::Batch batch(table);
  std::optional<CellRange> written;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::int64_t targetRow = std::int64_t{row} + static_cast<std::int64_t>(r);
    // The sum is 64-bit, so rows beyond the 32-bit range are dropped instead of wrapping.
    if (targetRow > kLast) {
      break;
    }
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::int64_t targetCol = std::int64_t{col} + static_cast<std::int64_t>(c);
      if (targetCol > kLast) {
        break;
      }
      const auto tc = static_cast<std::int32_t>(targetCol);
      const auto tr = static_cast<std::int32_t>(targetRow);
      table.setCell(tc, tr, rows[r][c]);
      if (!written) {
        written = CellRange{tc, tr, tc, tr};
      } else {
        // Rows may differ in length, so the widest one decides: "a\nb\tc" at column 2, row 5
        // reports columns 2..3, rows 5..6.
        written->col1 = std::max(written->col1, tc);
        written->row1 = tr;
      }
    }
  }
  return written;
}

}  // namespace gauss
