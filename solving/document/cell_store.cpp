/*
 * Keeps a sparse table of texts as short arrays of neighbouring cells in an ordered map, so that a
 * lookup is one tree search and an index. Column and row become one 64-bit key, and that key minus
 * a run's first key is the cell's index in the run. Writes enter through assign() or exchange();
 * new texts extend, join or open runs, and removed ones trim, split or delete them. The cells are
 * plain bytes that free nothing by themselves, so the Run methods track which array owns a long
 * text.
 */
#include "solving/document/cell_store.h"

#include <iterator>
#include <utility>

namespace gauss {

PackedText PackedText::make(std::string&& text) {
  PackedText t{};
  if (text.size() < Tag) {
    std::memcpy(t.bytes_, text.data(), text.size());
    t.bytes_[Tag] = static_cast<char>(text.size());
  } else {
    t.setLong(new std::string(std::move(text)));
  }
  return t;
}

PackedText PackedText::copy() const {
  // The byte copy shares the heap string with this cell until setLong() below gives it its own.
  PackedText t = *this;
  if (isLong()) {
    t.setLong(new std::string(*longText()));
  }
  return t;
}

std::string PackedText::take() {
  if (isLong()) {
    // The emptied string object stays allocated and the tag stays long, so the cell still needs
    // release().
    return std::move(*longText());
  }
  return std::string(view());
}

void PackedText::release() noexcept {
  if (isLong()) {
    delete longText();
    // An empty tag makes a second release() harmless and lets the cell read as empty.
    bytes_[Tag] = 0;
  }
}

// Delegating, so that the destructor frees what was copied when a copy throws.
CellStore::Run::Run(const Run& other) : Run() {
  // With the room reserved, push_back() cannot throw and lose the string that copy() has just
  // allocated.
  texts_.reserve(other.texts_.size());
  for (const PackedText& t : other.texts_) {
    texts_.push_back(t.copy());
  }
}

CellStore::Run& CellStore::Run::operator=(const Run& other) {
  if (this != &other) {
    // Copied first, so that a failed allocation leaves this run as it was.
    Run copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CellStore::Run& CellStore::Run::operator=(Run&& other) noexcept {
  if (this != &other) {
    release(0, texts_.size());
    texts_.clear();
    // The other run receives the cleared vector, so its destructor has no text left to free.
    texts_.swap(other.texts_);
  }
  return *this;
}

void CellStore::Run::release(std::size_t from, std::size_t to) noexcept {
  for (std::size_t i = from; i < to; ++i) {
    texts_[i].release();
  }
}

std::string CellStore::Run::takeText(std::size_t i) {
  return texts_[i].take();
}

void CellStore::Run::set(std::size_t i, std::string&& text) {
  // Packed before the old text is released: if the allocation throws, the cell keeps what it had.
  const PackedText t = PackedText::make(std::move(text));
  texts_[i].release();
  texts_[i] = t;
}

// Room for `extra` more cells: half as much again as the run holds, up to a whole run, so
// that a run grown cell by cell to a whole run holds no spare room.
void CellStore::Run::makeRoom(std::size_t extra) {
  const std::size_t n = texts_.size();
  if (n + extra > texts_.capacity()) {
    // A full run of 100 cells that needs one more gets room for 150, one of 400 gets 512 rather
    // than 600. The outer max covers tiny runs, where n / 2 adds too little.
    texts_.reserve(std::max(n + extra, std::min(MaxRun, n + n / 2)));
  }
}

// A run cleared cell by cell must not keep the room of its former size.
void CellStore::Run::shrinkIfSparse() {
  // Waiting for a quarter keeps most erasures free of reallocation: room for 512 cells is given
  // back once 128 are left.
  if (texts_.size() * 4 <= texts_.capacity()) {
    texts_.shrink_to_fit();
  }
}

void CellStore::Run::append(std::size_t gap, std::string&& text) {
  const PackedText t = PackedText::make(std::move(text));
  makeRoom(gap + 1);
  // resize() zeroes the new cells, and a zero tag means empty. With 3 cells and a gap of 2, the
  // text lands at index 5.
  texts_.resize(texts_.size() + gap);
  texts_.push_back(t);
}

void CellStore::Run::prepend(std::string&& text, std::size_t gap) {
  const PackedText t = PackedText::make(std::move(text));
  makeRoom(gap + 1);
  // One insertion shifts the old cells once for the gap and the new text together.
  texts_.insert(texts_.begin(), gap + 1, PackedText{});
  texts_.front() = t;
}

void CellStore::Run::append(std::size_t gap, Run&& other) {
  // All room is made up front, so nothing can throw while both runs hold the same pointers.
  makeRoom(gap + other.texts_.size());
  texts_.resize(texts_.size() + gap);
  texts_.insert(texts_.end(), other.texts_.begin(), other.texts_.end());
  // The long texts belong to this run now.
  other.texts_.clear();
}

void CellStore::Run::eraseFront(std::size_t n) {
  // Erasing from the vector would drop the pointers without freeing their strings.
  release(0, n);
  texts_.erase(texts_.begin(), texts_.begin() + static_cast<std::ptrdiff_t>(n));
  shrinkIfSparse();
}

void CellStore::Run::truncate(std::size_t n) {
  release(n, texts_.size());
  texts_.resize(n);
  shrinkIfSparse();
}

CellStore::Run CellStore::Run::splitOff(std::size_t i) {
  Run upper;
  upper.texts_.assign(texts_.begin() + static_cast<std::ptrdiff_t>(i), texts_.end());
  // Dropped without release(), since `upper` now owns these texts.
  texts_.resize(i);
  return upper;
}

void CellStore::Run::shrink() {
  if (texts_.size() < texts_.capacity()) {
    texts_.shrink_to_fit();
  }
}

CellStore::Runs::const_iterator CellStore::runFor(std::uint64_t k) const {
  const auto it = runs_.upper_bound(k);
  return it == runs_.begin() ? it : std::prev(it);
}

void CellStore::rekey(Runs::iterator it, std::uint64_t k) {
  // Taken before extract() makes `it` unusable. Moving the node keeps the Run itself in place, and
  // the order of the map is unchanged by the new key.
  const auto hint = std::next(it);
  auto node = runs_.extract(it);
  node.key() = k;
  runs_.insert(hint, std::move(node));
}

std::string_view CellStore::find(std::int32_t col, std::int32_t row) const {
  const std::uint64_t k = key(col, row);
  const auto it = runs_.upper_bound(k);
  if (it == runs_.begin()) {
    return {};
  }
  const auto& [start, run] = *std::prev(it);
  // start is at most k here, so the subtraction cannot wrap. A run of 5 cells starting at 100
  // covers 104 but not 105.
  return k - start < run.size() ? run.view(static_cast<std::size_t>(k - start))
                                : std::string_view{};
}

bool CellStore::assign(std::int32_t col, std::int32_t row, std::string&& text) {
  return text.empty() ? erase(key(col, row)) : insert(key(col, row), std::move(text));
}

std::string CellStore::exchange(std::int32_t col, std::int32_t row, std::string&& text,
                                bool& changed) {
  const std::uint64_t k = key(col, row);
  if (!runs_.empty()) {
    const auto last = std::prev(runs_.end());
    Run& run = last->second;
    // A key below the run wraps to a huge difference and fails the test; a stored run has at least
    // one cell, so size() - 1 is valid.
    if (k - last->first == run.size() - 1) {
      const std::size_t i = run.size() - 1;
      changed = run.view(i) != text;
      if (!changed) {
        return std::move(text);
      }
      std::string old = run.takeText(i);
      if (text.empty()) {
        eraseAt(last, i);
      } else {
        run.set(i, std::move(text));
      }
      return old;
    }
  }
  const auto it = runs_.upper_bound(k);
  // Outside every run there is no old text to give back.
  if (it == runs_.begin() || k - std::prev(it)->first >= std::prev(it)->second.size()) {
    changed = assign(col, row, std::move(text));
    return {};
  }
  Run& run = std::prev(it)->second;
  const auto i = static_cast<std::size_t>(k - std::prev(it)->first);
  changed = run.view(i) != text;
  if (!changed) {
    return std::move(text);
  }
  std::string old = run.takeText(i);
  // A long text just taken still has its long tag, so erase() does not mistake the cell for an
  // empty one; the write then frees the emptied string.
  assign(col, row, std::move(text));
  return old;
}

bool CellStore::insert(std::uint64_t k, std::string&& text) {
  if (runs_.empty()) {
    runs_.emplace(k, Run(std::move(text)));
    return true;
  }
  const auto fits = [](std::size_t size, std::uint64_t gap) {
    // The gap is tested first, so that a huge one cannot overflow the sum. A run of 510 cells
    // takes a text after a gap of 1 (512 cells), not after a gap of 2.
    return gap <= MaxGap && size + gap + 1 <= MaxRun;
  };
  // Past the last cell, as when a paste fills an empty table: no search.
  const auto lastAt = std::prev(runs_.end());
  Run& lastRun = lastAt->second;
  const std::uint64_t lastKey = lastAt->first + (lastRun.size() - 1);
  if (k > lastKey) {
    const std::uint64_t gap = k - lastKey - 1;
    if (fits(lastRun.size(), gap)) {
      lastRun.append(static_cast<std::size_t>(gap), std::move(text));
    } else {
      // A paste's row has ended (or filled a run): the next one starts a run of its own.
      lastRun.shrink();
      runs_.emplace_hint(runs_.end(), k, Run(std::move(text)));
    }
    return true;
  }

  const auto next = runs_.upper_bound(k);
  // end() stands for "no run before k".
  const auto prev = next == runs_.begin() ? runs_.end() : std::prev(next);
  if (prev != runs_.end() && k - prev->first < prev->second.size()) {
    Run& run = prev->second;
    const auto i = static_cast<std::size_t>(k - prev->first);
    if (run.view(i) == text) {
      return false;
    }
    run.set(i, std::move(text));
    return true;
  }
  // A new cell outside every run: it extends the run that ends shortly before it or the one
  // that starts shortly after it, and joins the two when they fit one run.
  constexpr std::uint64_t Far = ~std::uint64_t{0};
  const std::size_t prevSize = prev != runs_.end() ? prev->second.size() : 0;
  const std::size_t nextSize = next != runs_.end() ? next->second.size() : 0;
  // For k = 107, a run of 5 cells from 100 leaves a gap of 2 (105 and 106), and a run starting at
  // 110 leaves 2 as well. A missing neighbour gets Far, which fails every gap test.
  const std::uint64_t prevGap = prev != runs_.end() ? k - prev->first - prevSize : Far;
  const std::uint64_t nextGap = next != runs_.end() ? next->first - k - 1 : Far;
  const bool joinsPrev = fits(prevSize, prevGap);
  if (joinsPrev && nextGap <= MaxGap && prevSize + prevGap + 1 + nextGap + nextSize <= MaxRun) {
    prev->second.append(static_cast<std::size_t>(prevGap), std::move(text));
    prev->second.append(static_cast<std::size_t>(nextGap), std::move(next->second));
    runs_.erase(next);
  } else if (joinsPrev) {
    prev->second.append(static_cast<std::size_t>(prevGap), std::move(text));
  } else if (fits(nextSize, nextGap)) {
    next->second.prepend(std::move(text), static_cast<std::size_t>(nextGap));
    // Prepending nextGap + 1 cells moved the run's first cell down to exactly k, so its key must
    // follow.
    rekey(next, k);
  } else {
    runs_.emplace_hint(next, k, Run(std::move(text)));
  }
  return true;
}

bool CellStore::erase(std::uint64_t k) {
  const auto next = runs_.upper_bound(k);
  if (next == runs_.begin()) {
    return false;
  }
  const auto it = std::prev(next);
  if (k - it->first >= it->second.size() ||
      it->second.isEmpty(static_cast<std::size_t>(k - it->first))) {
    return false;
  }
  eraseAt(it, static_cast<std::size_t>(k - it->first));
  return true;
}

void CellStore::eraseAt(Runs::iterator it, std::size_t i) {
  Run& run = it->second;
  if (run.size() == 1) {
    runs_.erase(it);
    return;
  }
  if (i == 0) {
    // The run starts at its next text from now on.
    std::size_t j = 1;
    // Stops at the last cell at the latest, which holds a text. With texts at 0 and 3, clearing 0
    // drops three cells and raises the key by 3.
    while (run.isEmpty(j)) {
      ++j;
    }
    run.eraseFront(j);
    rekey(it, it->first + j);
  } else if (i + 1 == run.size()) {
    std::size_t j = i - 1;
    while (run.isEmpty(j)) {
      --j;
    }
    run.truncate(j + 1);
  } else {
    run.set(i, std::string());
    // The empty cells around i; more than MaxGap of them cut the run in two.
    std::size_t a = i;
    std::size_t b = i;
    // Cells 0 and size() - 1 hold texts, so neither scan leaves the run.
    while (run.isEmpty(a - 1)) {
      --a;
    }
    while (run.isEmpty(b + 1)) {
      ++b;
    }
    // With texts at 0, 4 and 10, clearing 4 leaves cells 1 to 9 empty: nine, so the run is cut.
    // Had the last text been at 9, the eight would stay.
    if (b - a + 1 > MaxGap) {
      // The upper part must leave first, because truncate() frees every text from `a` on.
      Run upper = run.splitOff(b + 1);
      run.truncate(a);
      runs_.emplace_hint(std::next(it), it->first + b + 1, std::move(upper));
    }
  }
}

}  // namespace gauss
