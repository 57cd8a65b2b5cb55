// Blocks of cells as spreadsheets exchange them through the clipboard: cells separated by tabs,
// rows by newlines, each cell's text as it stands.
//
//   copyBlock(FeldX, {1, 1, 1, 3})         -> "3\n-2\n1"
//   pasteBlock(FeldA, 2, 1, "1\t2\r\n3\t4\r\n") writes [2,1] "1", [3,1] "2", [2,2] "3", [3,2] "4"
//
// A paste writes every cell of the block, also those beyond the table's current counts (the
// store keeps them and shows them when N grows); it never changes the counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solving/errors.h"
#include "solving/tables.h"

namespace gauss {

// A selection can span billions of cells (Ctrl+Shift+End in a table of 2147483647 rows); its
// text would not fit in memory, so a copy has a ceiling.
constexpr std::int64_t MaxCopiedCells = 10'000'000;

class SelectionTooLargeError : public GaussError {
 public:
  SelectionTooLargeError();
};

// The rectangle's texts, row by row: "\t" between cells, "\n" between rows, no final newline.
// Throws SelectionTooLargeError for more than MaxCopiedCells cells.
std::string copyBlock(const TextTable& table, const CellRange& range);

// Splits clipboard text into rows (LF or CRLF; one trailing line break adds no row) and cells
// (tabs). Rows may have different lengths. Empty text gives no rows.
std::vector<std::vector<std::string>> splitBlock(std::string_view text);

// Writes the block with its top-left cell at [col, row]; cells whose address would lie beyond
// the 32-bit range are left out. Returns the rectangle that was written, or nullopt for a block
// without cells.
std::optional<CellRange> pasteBlock(TextTable& table, std::int32_t col, std::int32_t row,
                                    std::string_view text);

}  // namespace gauss
