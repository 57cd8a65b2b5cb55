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
// at once. It is one sequence of cells sorted by [row, column], cut into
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
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gauss {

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

template <class F>
void CellStore::forEachInRow(std::int32_t row, std::int32_t col0, std::int32_t col1, F& f) const {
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

}  // namespace gauss
