// The three text tables and the dimension selector, as plain data.
//
// A TextTable is a column count, a row count, a header row (row 0) and a header column
// (column 0) that can each be given up for good, and a store of cell texts addressed
// [column, row] that keeps every text whatever the counts are:
//
//   TextTable t(11, 11);            t.setCell(3, 2, "1,5");
//   t.setColCount(2);               t.cell(3, 2) -> "1,5"   (hidden, kept)
//   t.setColCount(1);               t.hasHeaderColumn() -> false, forever
//
// Header labels are written by whole runs (`writeColumnLabels(n)` writes prefix + k into
// [k, 0] for k = 1..n). A run costs nothing that grows with n: the table remembers the longest
// run per header line and materialises a label only when it is read. A later explicit write
// wins over an earlier label run and a later run over an earlier write, exactly as if every
// label had been written one by one.
//
// DimensionSelector is the selector of N seen as data: its text, the value reading (decimal
// or hexadecimal, unclamped, 1 for anything else), set text with a once-only synchronous change
// notification, set value clamped to 1..10, steps, leave and the typed-character filter.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace gauss {

// An inclusive rectangle of cells, [col0..col1] x [row0..row1].
struct CellRange {
  std::int32_t col0 = 0;
  std::int32_t row0 = 0;
  std::int32_t col1 = 0;
  std::int32_t row1 = 0;
  bool contains(std::int32_t col, std::int32_t row) const {
    return col0 <= col && col <= col1 && row0 <= row && row <= row1;
  }
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

// What a view must repaint after a change of the table.
struct TableChange {
  enum class Kind {
    Cells,   // the texts in `cells` may have changed
    Counts,  // the counts or the header flags changed; `cells` is unused
  };
  Kind kind = Kind::Cells;
  CellRange cells;
};

class TextTable {
 public:
  using Observer = std::function<void(const TableChange&)>;

  // `rowLabelPrefix` precedes the numbers written by writeRowLabels ("B" gives B1, B2 ...).
  TextTable(std::int32_t colCount, std::int32_t rowCount, std::string rowLabelPrefix = {});

  // The stored text; empty if never written. Any 32-bit address is allowed.
  std::string cell(std::int32_t col, std::int32_t row) const;
  void setCell(std::int32_t col, std::int32_t row, std::string text);

  std::int32_t colCount() const { return colCount_; }
  std::int32_t rowCount() const { return rowCount_; }
  // The resize rule: equal count -> nothing; below 1 -> 1; a count not larger than the number
  // of header columns (rows) gives that header up; then the count is set. Texts never change.
  void setColCount(std::int32_t n);
  void setRowCount(std::int32_t n);

  bool hasHeaderRow() const { return headerRow_; }
  bool hasHeaderColumn() const { return headerColumn_; }
  std::int32_t fixedRows() const { return headerRow_ ? 1 : 0; }
  std::int32_t fixedCols() const { return headerColumn_ ? 1 : 0; }
  // A body cell: inside the counts and in neither header.
  bool isBodyCell(std::int32_t col, std::int32_t row) const;

  // [k, 0] := decimalText(k) for k = 1..n (nothing for n < 1).
  void writeColumnLabels(std::int32_t n);
  // [0, k] := rowLabelPrefix + decimalText(k) for k = 1..n (nothing for n < 1).
  void writeRowLabels(std::int32_t n);

  // One observer (the view). Called after every change that a view could see, never when
  // nothing changed: a written cell gives Cells with that cell, a label run one Cells over the
  // whole line 1..n (not n calls), a resize that changes a count or a header flag gives Counts.
  void setObserver(Observer observer) { observer_ = std::move(observer); }

  // Merges the Cells notifications made while it lives into one over their bounding rectangle,
  // sent when the outermost batch ends; none when nothing changed. A Counts notification is
  // sent at once, after the cells merged so far. So a pasted block of a million cells costs
  // the view one repaint, not a million:
  //
  //   { TextTable::Batch batch(t); t.setCell(2, 1, "a"); t.setCell(3, 4, "b"); }
  //   -> one Cells {2, 1, 3, 4}
  class Batch {
   public:
    explicit Batch(TextTable& table);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    TextTable& table_;
  };

 private:
  // A header line (row 0 or column 0): texts written explicitly, and the longest label run.
  struct Line {
    std::map<std::int32_t, std::string> written;
    std::int32_t labelledUpTo = 0;
  };
  void notify(const TableChange& change);
  void flushBatch();
  void writeLabels(Line& line, std::int32_t n, bool isRow0);

  std::int32_t colCount_;
  std::int32_t rowCount_;
  bool headerRow_ = true;
  bool headerColumn_ = true;
  std::string rowLabelPrefix_;
  // Cells [k, 0] and [0, k], k >= 1; every other cell, [0, 0] included, is in cells_.
  Line row0_;
  Line column0_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> cells_;
  Observer observer_;
  int batchDepth_ = 0;
  std::optional<CellRange> batched_;
};

class DimensionSelector {
 public:
  static constexpr std::int32_t MinValue = 1;
  static constexpr std::int32_t MaxValue = 10;

  explicit DimensionSelector(std::string text = "5") : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  // When `text` differs from the current text, it is taken and the change handler runs once,
  // before setText returns (it may call setText again; that nested change runs to completion).
  void setText(std::string text);

  // The text as a 32-bit integer: "  -12", "+7", "$1F", "0x1f", "X7FFFFFFF" read; anything
  // else ("", "-", "1,", "3 ", "2147483648") is std::nullopt.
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
