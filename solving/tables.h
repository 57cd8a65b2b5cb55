// The three text tables, as plain data.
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
// The cells outside the header lines live in a CellStore (solving/cell_store.h), which keeps
// any address and is read row by row without copying.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "solving/cell_store.h"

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
  // setCell that gives back the text it replaced, in one look-up (undo swaps texts this way);
  // refused as setCell is, it changes nothing and gives back the text as it stands.
  std::string exchangeCell(std::int32_t col, std::int32_t row, std::string text);

  // Calls f(col, std::string_view text) for col = col0 .. col1 in ascending order, with an
  // empty view for a cell never written. The view is valid only during the call. Const and
  // safe to call from several threads at once while no thread writes the table.
  template <class F>
  void forEachInRow(std::int32_t row, std::int32_t col0, std::int32_t col1, F&& f) const;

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

  // Told of a cell write once it has changed the text, with the text it replaced, which the
  // listener may take: the undo history keeps a replaced text of gigabytes without a copy. Not
  // told of a write that changes nothing, nor of label runs. The undo history listens here while
  // it records a step, so that every way of writing a cell is recorded alike. Null for none.
  using WriteListener =
      std::function<void(std::int32_t col, std::int32_t row, std::string& oldText)>;
  void setWriteListener(WriteListener listener) { writeListener_ = std::move(listener); }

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
  // Labels materialised one at a time into `label`, explicit texts passed as they are.
  template <class F>
  static void forEachInLine(const Line& line, const std::string& prefix, std::int32_t k0,
                            std::int32_t k1, F& f);
  static std::string labelText(const std::string& prefix, std::int32_t k);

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
  CellStore cells_;
  Observer observer_;
  WriteListener writeListener_;
  int batchDepth_ = 0;
  std::optional<CellRange> batched_;
};

template <class F>
void TextTable::forEachInLine(const Line& line, const std::string& prefix, std::int32_t k0,
                              std::int32_t k1, F& f) {
  auto it = line.written.lower_bound(k0);
  std::string label;
  for (std::int64_t k = k0; k <= k1; ++k) {
    const auto k32 = static_cast<std::int32_t>(k);
    if (it != line.written.end() && it->first == k32) {
      f(k32, std::string_view(it->second));
      ++it;
    } else if (k32 <= line.labelledUpTo) {
      label = labelText(prefix, k32);
      f(k32, std::string_view(label));
    } else {
      f(k32, std::string_view{});
    }
  }
}

template <class F>
void TextTable::forEachInRow(std::int32_t row, std::int32_t col0, std::int32_t col1, F&& f) const {
  if (col0 > col1) {
    return;
  }
  // The header lines: [k, 0] and [0, k] for k >= 1; every other cell is in the store.
  if (row == 0) {
    if (col0 <= 0) {
      cells_.forEachInRow(0, col0, std::min(col1, std::int32_t{0}), f);
    }
    if (col1 >= 1) {
      forEachInLine(row0_, {}, std::max(col0, std::int32_t{1}), col1, f);
    }
  } else if (row > 0 && col0 <= 0 && col1 >= 0) {
    if (col0 < 0) {
      cells_.forEachInRow(row, col0, -1, f);
    }
    auto atColumn0 = [&f](std::int32_t, std::string_view text) { f(std::int32_t{0}, text); };
    forEachInLine(column0_, rowLabelPrefix_, row, row, atColumn0);
    if (col1 > 0) {
      cells_.forEachInRow(row, 1, col1, f);
    }
  } else {
    cells_.forEachInRow(row, col0, col1, f);
  }
}

}  // namespace gauss
