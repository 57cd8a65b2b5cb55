/*
 * Keeps a table's cell texts in sorted chunks and implements the 16-byte text that each cell
 * carries. Reads and writes turn an address into a key, let chunkFor pick the one chunk that may
 * hold it, then search inside that chunk. Writes with text go to insert, which may append, open a
 * chunk or split one; empty texts go to erase, which may drop or merge chunks. Both leave chunks
 * non-empty, sorted and at most MaxChunk long, which the lookups rely on.
 */
#include "solving/cell_store.h"

#include <iterator>
#include <utility>

namespace gauss {

// A text of 15 bytes stays inline with tag 15; one of 16 bytes moves to the heap, and the pointer
// fills the front bytes, clear of the tag.
CellText::CellText(std::string&& text) : bytes_{} {
  if (text.size() <= Tag) {
    std::memcpy(bytes_, text.data(), text.size());
    bytes_[Tag] = static_cast<char>(text.size());
  } else {
    std::string* const p = new std::string(std::move(text));
    std::memcpy(bytes_, &p, sizeof p);
    bytes_[Tag] = static_cast<char>(LongTag);
  }
}

CellText::CellText(const CellText& other) : bytes_{} {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  if (other.isLong()) {
    // The bytes copied above still point to the other cell's string; without a string of its own,
    // both destructors would delete the same one.
    std::string* const p = new std::string(*other.longText());
    std::memcpy(bytes_, &p, sizeof p);
  }
}

CellText::CellText(CellText&& other) noexcept : bytes_{} {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  // Tag 0 turns the source into an empty inline text, so its destructor leaves the string to the
  // new owner.
  other.bytes_[Tag] = 0;
}

CellText& CellText::operator=(const CellText& other) {
  if (this != &other) {
    // The allocation happens in the copy, so if it throws, this cell still has its old text.
    CellText copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CellText& CellText::operator=(CellText&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[Tag] = 0;
  }
  return *this;
}

CellText::~CellText() {
  release();
}

void CellText::release() noexcept {
  if (isLong()) {
    delete longText();
    bytes_[Tag] = 0;
  }
}

CellStore::Chunks::const_iterator CellStore::chunkFor(std::uint64_t k) const {
  // With chunks keyed 10 and 20, k = 15 gives the chunk at 10, and k = 5 the same one because
  // nothing lies before it. In an empty store begin() equals end().
  const auto it = chunks_.upper_bound(k);
  return it == chunks_.begin() ? it : std::prev(it);
}

CellStore::Chunks::iterator CellStore::chunkFor(std::uint64_t k) {
  const auto it = chunks_.upper_bound(k);
  return it == chunks_.begin() ? it : std::prev(it);
}

std::string_view CellStore::find(std::int32_t col, std::int32_t row) const {
  const std::uint64_t k = key(col, row);
  const auto chunk = chunkFor(k);
  if (chunk == chunks_.end()) {
    return {};
  }
  const auto it = lowerBound(chunk->second, k);
  return it != chunk->second.end() && it->key == k ? it->text.view() : std::string_view{};
}

bool CellStore::assign(std::int32_t col, std::int32_t row, std::string&& text) {
  return text.empty() ? erase(key(col, row)) : insert(key(col, row), std::move(text));
}

std::string CellStore::exchange(std::int32_t col, std::int32_t row, std::string&& text,
                                bool& changed) {
  const std::uint64_t k = key(col, row);
  if (!chunks_.empty()) {
    const auto last = std::prev(chunks_.end());
    Chunk& chunk = last->second;
    if (chunk.back().key == k) {
      // Copied out before the cell is overwritten or removed, since the view points into it.
      std::string old(chunk.back().text.view());
      changed = old != text;
      if (text.empty()) {
        // The chunk stays until its last cell goes; an undo empties it from the end.
        chunk.pop_back();
        if (chunk.empty()) {
          chunks_.erase(last);
        }
      } else if (changed) {
        chunk.back().text = CellText(std::move(text));
      }
      return old;
    }
  }
  std::string old(find(col, row));
  changed = assign(col, row, std::move(text));
  return old;
}

bool CellStore::insert(std::uint64_t k, std::string&& text) {
  // Moves the text away, so each path through insert calls it at most once.
  const auto single = [&] {
    Chunk chunk;
    chunk.push_back({k, CellText(std::move(text))});
    return chunk;
  };
  if (chunks_.empty()) {
    chunks_.emplace(k, single());
    return true;
  }
  // Past the last cell, as when a paste fills an empty table: no search.
  const auto lastChunk = std::prev(chunks_.end());
  if (k > lastChunk->second.back().key) {
    if (lastChunk->second.size() < MaxChunk) {
      lastChunk->second.push_back({k, CellText(std::move(text))});
    } else {
      chunks_.emplace_hint(chunks_.end(), k, single());
    }
    return true;
  }

  auto chunkIt = chunkFor(k);
  if (k < chunkIt->first) {
    // Below every chunk: the first one's range grows down to k, so that a new chunk made
    // after its cells still sorts after it.
    auto node = chunks_.extract(chunkIt);
    node.key() = k;
    chunkIt = chunks_.insert(std::move(node)).position;
  }
  Chunk& chunk = chunkIt->second;
  // lowerBound yields a const iterator; its offset from the start gives the mutable one that
  // insert needs.
  const auto pos = chunk.begin() + (lowerBound(chunk, k) - chunk.cbegin());
  if (pos != chunk.end() && pos->key == k) {
    if (pos->text.view() == text) {
      return false;
    }
    pos->text = CellText(std::move(text));
    return true;
  }
  if (chunk.size() < MaxChunk) {
    chunk.insert(pos, {k, CellText(std::move(text))});
    return true;
  }
  if (pos == chunk.end()) {
    // After this chunk's cells and before the next chunk's: cells written in order here fill
    // a new chunk instead of splitting this one again and again.
    chunks_.emplace_hint(std::next(chunkIt), k, single());
    return true;
  }
  // A full chunk of 128 becomes two of 64, and the new cell makes one of them 65. The lower half
  // keeps its map key, so its range still starts where it did.
  const auto middle = chunk.begin() + MaxChunk / 2;
  Chunk upper(std::make_move_iterator(middle), std::make_move_iterator(chunk.end()));
  chunk.erase(middle, chunk.end());
  // Read before upper is moved into the map.
  const std::uint64_t upperKey = upper.front().key;
  const auto upperIt = chunks_.emplace_hint(std::next(chunkIt), upperKey, std::move(upper));
  Chunk& target = k < upperKey ? chunk : upperIt->second;
  target.insert(target.begin() + (lowerBound(target, k) - target.cbegin()),
                {k, CellText(std::move(text))});
  return true;
}

bool CellStore::erase(std::uint64_t k) {
  auto chunkIt = chunkFor(k);
  if (chunkIt == chunks_.end()) {
    return false;
  }
  Chunk& chunk = chunkIt->second;
  const auto pos = chunk.begin() + (lowerBound(chunk, k) - chunk.cbegin());
  if (pos == chunk.end() || pos->key != k) {
    return false;
  }
  chunk.erase(pos);
  if (chunk.empty()) {
    // The previous chunk's range reaches over this one's now.
    chunks_.erase(chunkIt);
    return true;
  }
  // A cleared block must not leave a trail of nearly empty chunks behind.
  if (chunk.size() < MaxChunk / 4) {
    const auto merge = [this](Chunks::iterator into, Chunks::iterator from) {
      into->second.insert(into->second.end(), std::make_move_iterator(from->second.begin()),
                          std::make_move_iterator(from->second.end()));
      chunks_.erase(from);
    };
    const auto next = std::next(chunkIt);
    // A chunk down to 31 cells takes in a next one of up to 97, but not 98; the previous chunk is
    // tried only after that.
    if (next != chunks_.end() && chunk.size() + next->second.size() <= MaxChunk) {
      merge(chunkIt, next);
    } else if (chunkIt != chunks_.begin() &&
               std::prev(chunkIt)->second.size() + chunk.size() <= MaxChunk) {
      const auto prev = std::prev(chunkIt);
      merge(prev, chunkIt);
      chunkIt = prev;
    }
  }
  // Goes through chunkIt because a merge into the previous chunk has destroyed the one that
  // `chunk` refers to.
  if (chunkIt->second.size() * 4 <= chunkIt->second.capacity()) {
    chunkIt->second.shrink_to_fit();
  }
  return true;
}

}  // namespace gauss
