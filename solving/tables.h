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
// The store of all other cells is built for a pasted system of a few thousand squared numbers
// and for any address at once. It is one sequence of cells sorted by [row, column], cut into
// chunks of at most 128 cells, each chunk a plain array found through a tree keyed by the
// lowest address it may hold. Each cell is its 64-bit address and a 16-byte text that holds up
// to 15 bytes inline (every number a user types) and points to the heap beyond. Cells written
// in order past every stored one (a paste into an empty table: rows top to bottom, each left
// to right) are appended without a search and fill their chunks completely, about 25 bytes a short
// text all in; a full chunk splits into halves and a chunk emptied below a quarter merges with a
// neighbour it fits with, so cells written in random order cost about 36. Why not one array per
// row: a row can hold 2^31 cells, and a paste left of cells already in the row, or clearing it from
// the left, would move the rest of the row once per cell; here a write moves at most one chunk. Why
// not a hash map of cells: a row's cells would not lie side by side, and reading rows is what the
// solve command does: one tree search per row, then the cells one after the other. An empty text is
// never stored: writing it removes the cell. Reading changes nothing, so readers may run in
// parallel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // A cell's text in 16 bytes: up to 15 bytes inline with the length in the last byte, a
  // longer text as a pointer to its own string (moved in, so a 50 MB text is not copied).
  class CellText {
   public:
    explicit CellText(std::string&& text);
    CellText(const CellText& other);
    CellText(CellText&& other) noexcept;
    CellText& operator=(const CellText& other);
    CellText& operator=(CellText&& other) noexcept;
    ~CellText();
    std::string_view view() const {
      const auto tag = static_cast<unsigned char>(bytes_[Tag]);
      return tag == LongTag ? std::string_view(*longText()) : std::string_view(bytes_, tag);
    }

   private:
    static constexpr std::size_t Tag = 15;
    static constexpr unsigned char LongTag = 0xFF;
    bool isLong() const { return static_cast<unsigned char>(bytes_[Tag]) == LongTag; }
    std::string* longText() const {
      std::string* p;
      std::memcpy(&p, bytes_, sizeof p);
      return p;
    }
    void release() noexcept;
    char bytes_[16];
  };
  static_assert(sizeof(CellText) == 16);

  // The cells outside the header lines; see the comment at the top.
  class CellStore {
   public:
    std::string_view find(std::int32_t col, std::int32_t row) const;
    // Stores `text` (an empty one removes the cell); returns whether the text changed.
    bool assign(std::int32_t col, std::int32_t row, std::string&& text);
    template <class F>
    void forEachInRow(std::int32_t row, std::int32_t col0, std::int32_t col1, F& f) const;

   private:
    // Row-major: the row in the high half, both halves offset so that the unsigned order is
    // the signed one.
    static std::uint64_t key(std::int32_t col, std::int32_t row) {
      return std::uint64_t{static_cast<std::uint32_t>(row) ^ 0x80000000U} << 32 |
             (static_cast<std::uint32_t>(col) ^ 0x80000000U);
    }
    static std::int32_t colOf(std::uint64_t k) {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) ^ 0x80000000U);
    }
    struct Entry {
      std::uint64_t key;
      CellText text;
    };
    using Chunk = std::vector<Entry>;
    using Chunks = std::map<std::uint64_t, Chunk>;
    static constexpr std::size_t MaxChunk = 128;
    static Chunk::const_iterator lowerBound(const Chunk& chunk, std::uint64_t k) {
      return std::lower_bound(chunk.begin(), chunk.end(), k,
                              [](const Entry& e, std::uint64_t x) { return e.key < x; });
    }
    // The chunk whose range holds k; the first chunk when k lies below every chunk, end() only
    // when the store is empty.
    Chunks::const_iterator chunkFor(std::uint64_t k) const;
    Chunks::iterator chunkFor(std::uint64_t k);
    bool insert(std::uint64_t k, std::string&& text);
    bool erase(std::uint64_t k);

    // A chunk's range: from its key up to the next chunk's key. Every chunk holds at least one
    // cell, all of them in its range.
    Chunks chunks_;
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
  int batchDepth_ = 0;
  std::optional<CellRange> batched_;
};

template <class F>
void TextTable::CellStore::forEachInRow(std::int32_t row, std::int32_t col0, std::int32_t col1,
                                        F& f) const {
  std::int64_t next = col0;
  const std::uint64_t first = key(col0, row);
  const std::uint64_t last = key(col1, row);
  auto chunk = chunkFor(first);
  if (chunk != chunks_.end()) {
    auto it = lowerBound(chunk->second, first);
    for (;;) {
      for (; it != chunk->second.end() && it->key <= last; ++it) {
        const std::int32_t col = colOf(it->key);
        for (; next < col; ++next) {
          f(static_cast<std::int32_t>(next), std::string_view{});
        }
        f(col, it->text.view());
        next = std::int64_t{col} + 1;
      }
      if (it != chunk->second.end() || ++chunk == chunks_.end()) {
        break;
      }
      it = chunk->second.begin();
    }
  }
  for (; next <= col1; ++next) {
    f(static_cast<std::int32_t>(next), std::string_view{});
  }
}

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
