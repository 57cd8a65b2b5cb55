// Blocks out of a table: a selection's plain and HTML texts for the clipboard, and the eraser
// that empties it for a cut (solving/document/cell_block.h has the rules).
#include <algorithm>
#include <limits>
#include <string>

#include "solving/document/cell_block.h"

namespace gauss {

void appendField(std::string& out, std::string_view text, char separator, bool quote) {
  // A tab is quoted whatever the separator: a file with a tab outside quotes in its first row
  // is read as separated by tabs.
  const char special[] = {separator, '\t', '\n', '\r', '"', '\0'};
  if (!quote && text.find_first_of(special) == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') {
      out += '"';
    }
    out += c;
  }
  out += '"';
}

SelectionTooLargeError::SelectionTooLargeError()
    : GaussError("Die Auswahl ist zu groß zum Kopieren: höchstens " +
                 std::to_string(MaxCopiedCells) + " Zellen") {}

namespace {

// Visits the rectangle row by row, `row(r)` before the cells of row r and `cell(c, text)` for
// each of them, after refusing a selection beyond the ceiling.
template <class Row, class Cell>
void visitCopied(const TextTable& table, const CellRange& range, Row&& row, Cell&& cell) {
  const std::int64_t cols = std::int64_t{range.col1} - range.col0 + 1;
  const std::int64_t rows = std::int64_t{range.row1} - range.row0 + 1;
  if (cols > 0 && rows > 0 && cols > MaxCopiedCells / rows) {
    throw SelectionTooLargeError();
  }
  for (std::int64_t r = range.row0; r <= range.row1; ++r) {
    const auto r32 = static_cast<std::int32_t>(r);
    row(r32);
    table.forEachInRow(r32, range.col0, range.col1, cell);
  }
}

}  // namespace

void appendHtmlEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        // CRLF is one line break, as in a block.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          ++i;
        }
        out += "<br>";
        break;
      case '\n':
        out += "<br>";
        break;
      default:
        out += text[i];
    }
  }
}

std::string copyBlock(const TextTable& table, const CellRange& range) {
  std::string text;
  visitCopied(
      table, range,
      [&](std::int32_t r) {
        if (r != range.row0) {
          text += '\n';
        }
      },
      [&](std::int32_t c, std::string_view cell) {
        if (c != range.col0) {
          text += '\t';
        }
        appendField(text, cell, '\t');
      });
  if (range.col0 == range.col1 && range.row1 > range.row0 &&
      table.cell(range.col0, range.row1).empty()) {
    // An empty last row of one cell is closed by a line break of its own: without it, the
    // break before it would read as the one that closes the row above.
    text += '\n';
  }
  return text;
}

std::string copyBlockHtml(const TextTable& table, const CellRange& range) {
  std::string html = "<html><head><meta charset=\"utf-8\"></head><body><table>";
  bool rowOpen = false;
  visitCopied(
      table, range,
      [&](std::int32_t) {
        html += rowOpen ? "</tr><tr>" : "<tr>";
        rowOpen = true;
      },
      [&](std::int32_t, std::string_view cell) {
        html += "<td>";
        appendHtmlEscaped(html, cell);
        html += "</td>";
      });
  if (rowOpen) {
    html += "</tr>";
  }
  html += "</table></body></html>";
  return html;
}

BlockEraser::BlockEraser(TextTable& table, const CellRange& range) : table_(table) {
  range_ = CellRange{
      std::max(range.col0, table.fixedCols()), std::max(range.row0, table.fixedRows()),
      std::min(range.col1, table.colCount() - 1), std::min(range.row1, table.rowCount() - 1)};
  if (range_.col0 > range_.col1 || range_.row0 > range_.row1) {
    done_ = true;
    return;
  }
  cellCount_ =
      (std::int64_t{range_.col1} - range_.col0 + 1) * (std::int64_t{range_.row1} - range_.row0 + 1);
  col_ = range_.col0;
  row_ = range_.row0;
}

bool BlockEraser::advance(std::int64_t maxCells) {
  if (done_) {
    return true;
  }
  // One notification per step: the view repaints once for all its cells.
  const TextTable::Batch batch(table_);
  std::int64_t budget = std::max<std::int64_t>(maxCells, 1);
  while (budget > 0 && !done_) {
    // A part of one row: its cells that hold text are found first, since a row is read
    // without copying and must not change while it is read.
    const std::int64_t span = std::min(std::int64_t{range_.col1} - col_ + 1, budget);
    const auto last = static_cast<std::int32_t>(col_ + span - 1);
    written_.clear();
    table_.forEachInRow(row_, col_, last, [&](std::int32_t c, std::string_view text) {
      if (!text.empty()) {
        written_.push_back(c);
      }
    });
    for (const std::int32_t c : written_) {
      table_.setCell(c, row_, std::string());
    }
    budget -= span;
    cellsDone_ += span;
    if (last < range_.col1) {
      col_ = last + 1;
    } else if (row_ < range_.row1) {
      col_ = range_.col0;
      ++row_;
    } else {
      done_ = true;
    }
  }
  return done_;
}

void BlockEraser::run() {
  const TextTable::Batch batch(table_);
  while (!advance(std::numeric_limits<std::int64_t>::max())) {
  }
}

}  // namespace gauss
