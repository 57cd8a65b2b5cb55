// The cells of a text table outside its header lines: a store of texts addressed [column, row],
// any 32-bit address allowed, that keeps every text whatever the table's counts are.
//
//   CellStore s;
//   s.assign(3, 2, "1,5") -> true      s.find(3, 2) -> "1,5"
//   s.assign(3, 2, "1,5") -> false     (the same text: nothing changed)
//   s.forEachInRow(2, 2, 4, f)         f(2, ""), f(3, "1,5"), f(4, ""), in this order
//   s.assign(3, 2, "")    -> true      s.find(3, 2) -> ""   (the cell is gone)
//
// The store is built for a pasted system of a few thousand squared numbers and for any address
// at once. The addresses are ordered by [row, column], and the cells lie in runs of
// consecutive addresses, at most 512 cells each, each a plain array of 12-byte texts found
// through a tree keyed by its first address, so that a cell needs no address of its own. A text
// holds up to 11 bytes inline (the short numbers users type, a result such as "-0,01832461")
// and points to the heap beyond. A run bridges up to 8 empty cells between two texts and
// splits where more lie; it never starts or ends with an empty cell, and writing an empty text
// removes the cell. Cells written in order past every stored one (a paste into an empty table:
// rows top to bottom, each left to right) are appended without a search and fill whole runs,
// about 12.2 bytes a short text all in. A new cell extends the run next to it or joins two,
// and a write moves at most one run, so cells written in random order cost about 14.5 bytes;
// rows with every other cell written about 24 a text, every third 36, and a text with none
// within 8 cells of it a run of its own, about 112. Why not one array per row: a row can hold
// 2^31 cells, and a paste left of cells already in the row, or clearing it from the left, would
// move the rest of the row once per cell. Why not a hash map of cells: a row's cells would not
// lie side by side, and reading rows is what the solve command does: one tree search per row,
// then the cells one after the other. Reading changes nothing, so readers may run in parallel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace gauss {

// A cell's text in 12 bytes: up to 11 bytes inline with the length in the last byte, a longer
// text as a pointer to its own string (moved in, so a 50 MB text is not copied). A plain value,
// so that a run moves its cells as bytes: copying it copies the pointer, and the run that
// holds it owns the string (CellStore::Run).
class PackedText {
 public:
  static PackedText make(std::string&& text);
  // The same text with a string of its own.
  PackedText copy() const;
  // The text, a long one moved out without a copy: the cell is written or released next.
  std::string take();
  // Frees a long text; the value is not used again.
  void release() noexcept;
  bool isEmpty() const { return bytes_[Tag] == 0; }
  std::string_view view() const {
    const auto tag = static_cast<unsigned char>(bytes_[Tag]);
    return tag == LongTag ? std::string_view(*longText()) : std::string_view(bytes_, tag);
  }

 private:
  static constexpr std::size_t Tag = 11;
  static constexpr unsigned char LongTag = 0xFF;
  bool isLong() const { return static_cast<unsigned char>(bytes_[Tag]) == LongTag; }
  std::string* longText() const {
    std::string* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  void setLong(std::string* p) {
    std::memcpy(bytes_, &p, sizeof p);
    bytes_[Tag] = static_cast<char>(LongTag);
  }
  static_assert(sizeof(std::string*) <= Tag);
  char bytes_[Tag + 1];
};
static_assert(sizeof(PackedText) == 12 && std::is_trivially_copyable_v<PackedText>);

class CellStore {
 public:
  std::string_view find(std::int32_t col, std::int32_t row) const;
  // Stores `text` (an empty one removes the cell); returns whether the text changed.
  bool assign(std::int32_t col, std::int32_t row, std::string&& text);
  // Stores `text` as assign() does and gives back the text it replaced; `changed` tells whether
  // the text changed. The store's very last cell, where an undone paste takes its cells back
  // from, is found without a search.
  std::string exchange(std::int32_t col, std::int32_t row, std::string&& text, bool& changed);
  // f(col, text) for col = col0 .. col1 in ascending order, an empty text for a cell never
  // written; the view is valid only during the call.
  template <class F>
  void forEachInRow(std::int32_t row, std::int32_t col0, std::int32_t col1, F& f) const;

 private:
  // Row-major: the row in the high half, both halves offset so that the unsigned order is
  // the signed one. The key after [INT32_MAX, r] is [INT32_MIN, r + 1].
  static std::uint64_t key(std::int32_t col, std::int32_t row) {
    return std::uint64_t{static_cast<std::uint32_t>(row) ^ 0x80000000U} << 32 |
           (static_cast<std::uint32_t>(col) ^ 0x80000000U);
  }
  static std::int32_t colOf(std::uint64_t k) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) ^ 0x80000000U);
  }

  static constexpr std::size_t MaxRun = 512;
  // Empty cells a run may hold between two texts: up to 8 of them cost no more than a run
  // of its own would (a tree node and an array, about 110 bytes).
  static constexpr std::size_t MaxGap = 8;

  // The texts of cells at consecutive keys, at most MaxRun of them, the first and the last
  // not empty, and no more than MaxGap empty ones in a row between; it owns the long texts its
  // cells point to. Inserting or erasing moves the cells behind as bytes.
  class Run {
   public:
    Run() = default;
    explicit Run(std::string&& text) { texts_.push_back(PackedText::make(std::move(text))); }
    Run(const Run& other);
    Run(Run&& other) noexcept : texts_(std::move(other.texts_)) {}
    Run& operator=(const Run& other);
    Run& operator=(Run&& other) noexcept;
    ~Run() { release(0, texts_.size()); }

    std::size_t size() const { return texts_.size(); }
    bool isEmpty(std::size_t i) const { return texts_[i].isEmpty(); }
    std::string_view view(std::size_t i) const { return texts_[i].view(); }
    // The text of cell i, moved out when long; the cell must be set or erased next.
    std::string takeText(std::size_t i);
    // `text` into cell i; an empty one leaves the cell empty.
    void set(std::size_t i, std::string&& text);
    // `gap` empty cells, then `text`, after the last cell.
    void append(std::size_t gap, std::string&& text);
    // `text`, then `gap` empty cells, before the first cell.
    void prepend(std::string&& text, std::size_t gap);
    // `gap` empty cells, then the cells of `other`, after the last cell.
    void append(std::size_t gap, Run&& other);
    void eraseFront(std::size_t n);
    void truncate(std::size_t n);
    // Moves the cells from `i` on into a run of their own.
    Run splitOff(std::size_t i);
    // Gives back the room a run no longer grows into.
    void shrink();

   private:
    void release(std::size_t from, std::size_t to) noexcept;
    void makeRoom(std::size_t extra);
    void shrinkIfSparse();
    std::vector<PackedText> texts_;
  };
  using Runs = std::map<std::uint64_t, Run>;

  // The run that starts at k or closest below it; the first run when every run starts
  // above k, end() only when the store is empty.
  Runs::const_iterator runFor(std::uint64_t k) const;
  bool insert(std::uint64_t k, std::string&& text);
  bool erase(std::uint64_t k);
  // Empties cell i of the run at `it`, which holds a text.
  void eraseAt(Runs::iterator it, std::size_t i);
  // The run at `it` starts at `k` from now on; no other run lies between the two keys.
  void rekey(Runs::iterator it, std::uint64_t k);

  // Each run keyed by its first cell's key; runs do not overlap, and two may lie closer than
  // MaxGap empty cells apart (a new cell joins them only when they fit one run).
  Runs runs_;
};

template <class F>
void CellStore::forEachInRow(std::int32_t row, std::int32_t col0, std::int32_t col1, F& f) const {
  std::int64_t next = col0;
  const std::uint64_t first = key(col0, row);
  const std::uint64_t last = key(col1, row);
  for (auto at = runFor(first); at != runs_.end() && at->first <= last; ++at) {
    const Run& run = at->second;
    const std::uint64_t start = at->first;
    // The run's cells with keys first..last (an empty one as a cell never written); a run that
    // starts below first, or ends below it, gives fewer or none.
    std::size_t i =
        start < first ? static_cast<std::size_t>(std::min<std::uint64_t>(first - start, run.size()))
                      : 0;
    const std::size_t end =
        last - start < run.size() ? static_cast<std::size_t>(last - start) + 1 : run.size();
    for (; i < end; ++i) {
      const std::int32_t col = colOf(start + i);
      for (; next < col; ++next) {
        f(static_cast<std::int32_t>(next), std::string_view{});
      }
      f(col, run.view(i));
      next = std::int64_t{col} + 1;
    }
  }
  for (; next <= col1; ++next) {
    f(static_cast<std::int32_t>(next), std::string_view{});
  }
}

}  // namespace gauss
