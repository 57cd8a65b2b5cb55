// Blocks of cells as spreadsheets exchange them through the clipboard: cells separated by tabs,
// rows by line breaks (LF, CRLF, or CR alone as older spreadsheets write it), and a cell that
// holds a tab, a line break or a double quote written in double quotes with its inner quotes
// doubled. Every other text, every number included, stands as it is.
//
//   copyBlock(FeldX, {1, 1, 1, 3})         -> "3\n-2\n1"
//   pasteBlock(FeldA, 2, 1, "1\t2\r\n3\t4\r\n") writes [2,1] "1", [3,1] "2", [2,2] "3", [3,2] "4"
//   pasteBlock(FeldB, 1, 1, "1\r2\r3")      writes [1,1] "1", [1,2] "2", [1,3] "3"
//   cells  a<TAB>b | line1<LF>line2 | he said "hi"  are copied as
//          "a<TAB>b"<TAB>"line1<LF>line2"<TAB>"he said ""hi"""
//
// Reading a field: one that opens with a quote is a quoted field when an undoubled quote closes
// it and a tab, a line break or the end of the text follows that quote; its text is what lies
// between, with each doubled quote read as one, tabs and line breaks included. Any other field
// is read as it stands up to the next tab, LF or CR: so "5\"" and "\"x" are read as they are.
// A CR directly before an LF is one line break with it. One trailing line break closes the
// last row instead of opening an empty one.
//
// So a copy pasted gives every cell back byte for byte. A copy has no final line break, except
// after an empty last row of one cell, which would otherwise be taken for the closing break:
// a column "a", "" is copied as "a\n\n", one empty cell alone as the empty text. A spreadsheet
// reads both forms back as empty cells too.
//
// A paste writes every cell of the block, also those beyond the table's current counts (the
// store keeps them and shows them when N grows); it never changes the counts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solving/arithmetic/errors.h"
#include "solving/document/tables.h"

namespace gauss {

// Whether clipboard text is a block of cells rather than one cell's text: it holds a tab or a
// line break. Pasted into an open cell editor, a block is pasted as with the editor closed.
//
//   isBlock(u"12,5") -> false    isBlock(u"1\t2") -> true    isBlock(u"1\r") -> true
template <class Char>
bool isBlock(std::basic_string_view<Char> text) {
  for (const Char c : text) {
    if (c == Char('\t') || c == Char('\n') || c == Char('\r')) {
      return true;
    }
  }
  return false;
}

// A selection can span billions of cells (Ctrl+Shift+End in a table of 2147483647 rows); its
// text would not fit in memory, so a copy has a ceiling.
constexpr std::int64_t MaxCopiedCells = 10'000'000;

class SelectionTooLargeError : public GaussError {
 public:
  SelectionTooLargeError();
};

// The rectangle's texts, row by row: "\t" between cells, "\n" between rows, no final newline
// but after an empty last row of one cell, each cell quoted where it must be. Throws
// SelectionTooLargeError for more than MaxCopiedCells cells.
std::string copyBlock(const TextTable& table, const CellRange& range);

// The same rectangle as an HTML table, which a spreadsheet pastes cell by cell, reading each
// text as it would a typed one (so "0,5" is a number on a German desktop, and no import dialog
// splits it at the comma): every cell a <td>, its text with & < > " escaped and each line break
// as <br>; UTF-8, as the meta element says. Throws as copyBlock does.
//
//   copyBlockHtml(FeldX, {1, 1, 1, 2})  -> <html><head><meta charset="utf-8"></head><body>
//                                          <table><tr><td>3</td></tr><tr><td>-2</td></tr>
//                                          </table></body></html>   (as one line)
std::string copyBlockHtml(const TextTable& table, const CellRange& range);

// Appends `text` to HTML with & < > " escaped and each line break (LF, CR or CRLF) as <br>.
//
//   appendHtmlEscaped(out, "a<b\r\nc") -> a&lt;b<br>c
void appendHtmlEscaped(std::string& out, std::string_view text);

// Appends `text` as one field of a row whose fields `separator` divides: as it stands, or in
// double quotes with its quotes doubled where it holds the separator, a tab, a line break or a
// quote.
//
//   appendField(out, "1,5", ';') -> 1,5      appendField(out, "1,5", ',') -> "1,5"
// With `quote`, in quotes whatever it holds.
void appendField(std::string& out, std::string_view text, char separator, bool quote = false);

// The fields of clipboard text, one after the other, read in place: a plain field is a view
// into the text, only a quoted field with doubled quotes is copied (into `buffer`).
class BlockReader {
 public:
  // `separator` stands between the fields of a row: a tab on the clipboard; a system file
  // (solving/document/system_file.h) uses ";" or "," by the same rules.
  explicit BlockReader(std::string_view text, char separator = '\t');

  struct Field {
    std::string_view text;  // valid until the next call
    bool endsRow = false;   // the last field of its row
  };
  // The next field, or nullopt after the last one. With `buffer` null, doubled quotes are left
  // as they stand (for counting, where the texts do not matter).
  std::optional<Field> next(std::string* buffer);
  // The offset in the text where the next field starts.
  std::size_t position() const { return pos_; }

 private:
  // The first quote at or after `from`, or the end of the text; remembered, so that reading
  // the whole text finds each quote once.
  std::size_t quoteFrom(std::size_t from);
  std::optional<Field> quoted(std::string* buffer);

  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  bool atEnd_ = false;
  std::size_t quoteSearchedFrom_ = std::string_view::npos;
  std::size_t quoteFound_ = 0;
};

// Splits clipboard text into rows and cells by the rules above. Rows may have different
// lengths. Empty text gives no rows.
std::vector<std::vector<std::string>> splitBlock(std::string_view text);

// Up to this length of clipboard text (some 50000 short cells) a paste takes a few milliseconds
// and runs inside the key press; a longer one goes through a BlockPaster in steps.
constexpr std::int64_t SynchronousPasteLength = 256 * 1024;

// Whether a paste of `length` characters runs inside the key press.
constexpr bool pastesInsideKeyPress(std::int64_t length) {
  return length <= SynchronousPasteLength;
}

// Appends the UTF-8 form of a piece of UTF-16 text to `out`. The window passes its toolkit's
// conversion, so that a paste in pieces writes the bytes a conversion of the whole text would.
using Utf8Encoder = std::function<void(std::u16string_view piece, std::string& out)>;

// A paste of UTF-16 text (what the clipboard hands over) reads it in pieces of about this many
// characters, each converted to UTF-8 when it is reached: the text is never held twice. A piece
// ends after a line break, so no row, and no character, is cut in two.
constexpr std::size_t PasteUtf16PieceChars = 64 * 1024;

// Writes a block in steps, so that a window can keep its event loop going between them: a
// 2000 x 2000 block (11.6 MB of text) takes some 300 ms in all.
//
//   BlockPaster paster(FeldA, 1, 1, clipboardText);
//   while (!paster.advance(10000)) { /* repaint, show paster.rowsDone() of paster.rowCount() */ }
//
// Cells whose address would lie beyond the 32-bit range are left out; a step's cells reach the
// view in one notification. The table must outlive the paster and not be changed by anyone else
// until it is done.
class BlockPaster {
 public:
  // Counts the block's rows and cells (a quick pass over the text, nothing is written yet).
  BlockPaster(TextTable& table, std::int32_t col, std::int32_t row, std::string text);
  // The same for UTF-16 text, which must outlive the paster unchanged; it is converted with
  // `encode` a piece at a time as the steps reach it. A text with double quotes, whose quoted
  // cells may hold line breaks, is converted whole instead.
  BlockPaster(TextTable& table, std::int32_t col, std::int32_t row, std::u16string_view text,
              Utf8Encoder encode);
  // The reader looks into the paster's own copy of the text, which must stay where it is.
  BlockPaster(const BlockPaster&) = delete;
  BlockPaster& operator=(const BlockPaster&) = delete;

  // Writes the next `maxCells` cells at most (at least one); true when the block is done.
  bool advance(std::int64_t maxCells);
  bool done() const { return done_; }

  // The block's rows and cells as the text gives them, those left out included.
  std::int64_t rowCount() const { return rowCount_; }
  std::int64_t cellCount() const { return cellCount_; }
  // The rows read so far; rowCount() once done.
  std::int64_t rowsDone() const { return done_ ? rowCount_ : rowsDone_; }
  // The rectangle written so far; nullopt while no cell is.
  const std::optional<CellRange>& written() const { return written_; }

 private:
  friend std::optional<CellRange> pasteBlock(TextTable&, std::int32_t, std::int32_t,
                                             std::string_view);
  struct Viewed {};
  // Reads `text` where it lies; it must outlive the paster.
  BlockPaster(TextTable& table, std::int32_t col, std::int32_t row, std::string_view text, Viewed);
  void countWhole();
  // The next field: from the current piece, or from the next one once it is read out.
  std::optional<BlockReader::Field> nextField();

  TextTable& table_;
  std::int32_t col_;
  std::int32_t row_;
  std::string text_;          // the UTF-8 text, or the piece of the UTF-16 text being read
  std::string_view reading_;  // what the reader reads: text_, or the caller's own text
  BlockReader reader_;
  std::u16string_view source_;  // the UTF-16 text read in pieces
  std::size_t sourceRead_ = 0;  // its characters converted so far
  Utf8Encoder encode_;
  bool emptyRowPending_ = false;
  std::string buffer_;
  std::int64_t rowCount_ = 0;
  std::int64_t cellCount_ = 0;
  std::int64_t rowsDone_ = 0;
  std::int64_t colInRow_ = 0;
  bool done_ = false;
  std::optional<CellRange> written_;
};

// Up to this many cells a cut empties its selection inside the key press, a few milliseconds
// as an undo of as many cells takes (solving/document/table_history.h); more go in steps, as a long
// paste does.
constexpr std::int64_t SynchronousEmptiedCells = 50'000;

// Whether a cut of `cells` cells empties them inside the key press.
constexpr bool emptiesInsideKeyPress(std::int64_t cells) {
  return cells <= SynchronousEmptiedCells;
}

// Empties the body cells of a rectangle in steps, as a cut does after its copy: header cells
// and cells outside the counts are never touched, and a cell already empty is not written.
//
//   BlockEraser eraser(FeldA, {1, 1, 2, 2});   // with FeldA's header row and column
//   while (!eraser.advance(10000)) { /* repaint, show eraser.cellsDone() of eraser.cellCount() */ }
//   -> [1, 1], [2, 1], [1, 2], [2, 2] are "", [0, 1] and [1, 0] keep their labels
//
// A step's cells reach the view in one notification. The table must outlive the eraser and not
// be resized by anyone else until it is done.
class BlockEraser {
 public:
  // The rectangle is clipped to the table's body cells as they are now.
  BlockEraser(TextTable& table, const CellRange& range);

  // Visits the next `maxCells` cells at most (at least one); true when the rectangle is done.
  bool advance(std::int64_t maxCells);
  // Runs to the end with one notification for the whole rectangle.
  void run();
  bool done() const { return done_; }
  std::int64_t cellCount() const { return cellCount_; }
  std::int64_t cellsDone() const { return cellsDone_; }

 private:
  TextTable& table_;
  CellRange range_;
  std::int64_t cellCount_ = 0;
  std::int64_t cellsDone_ = 0;
  // The next cell to visit.
  std::int32_t col_ = 0;
  std::int32_t row_ = 0;
  bool done_ = false;
  std::vector<std::int32_t> written_;  // a row's cells that hold text, reused
};

// Writes the block with its top-left cell at [col, row]: a BlockPaster run to its end, with one
// notification for the whole block. Returns the rectangle that was written, or nullopt for a
// block without cells.
std::optional<CellRange> pasteBlock(TextTable& table, std::int32_t col, std::int32_t row,
                                    std::string_view text);
// The same for UTF-16 text, converted a piece at a time as BlockPaster does.
std::optional<CellRange> pasteBlock(TextTable& table, std::int32_t col, std::int32_t row,
                                    std::u16string_view text, const Utf8Encoder& encode);

}  // namespace gauss
