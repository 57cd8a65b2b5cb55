#include "solving/document/table_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "solving/arithmetic/memory.h"
#include "solving/document/state_lease.h"

namespace gauss {

namespace {

// A cell's record ends in a 64-bit word, the text's length with the table's index and whether
// the text is aside in its top bits, and two 32-bit words, the column and the row. A length of
// 2^31 bytes or more is as legal as any other.
constexpr std::size_t TrailerSize = 16;
constexpr std::uint64_t TableBit = std::uint64_t{1} << 63;
constexpr std::uint64_t AsideBit = std::uint64_t{1} << 62;
// From this length on a text is taken from the table whole and kept aside: copying a replaced
// text of gigabytes into the log would hold the window for seconds and the memory twice.
constexpr std::size_t AsideLength = std::size_t{1} << 16;

struct Trailer {
  std::uint64_t word;
  std::int32_t col;
  std::int32_t row;
  std::size_t length() const { return static_cast<std::size_t>(word & ~(TableBit | AsideBit)); }
  int table() const { return (word & TableBit) != 0 ? 1 : 0; }
  bool aside() const { return (word & AsideBit) != 0; }
  // The record's bytes in the log.
  std::size_t size() const { return TrailerSize + (aside() ? 0 : length()); }
};

// Appends the record of `text`, which is taken when it goes aside.
void append(std::string& log, std::vector<std::string>& aside, int table, std::int32_t col,
            std::int32_t row, std::string& text) {
  const bool keptAside = text.size() >= AsideLength;
  const Trailer t{static_cast<std::uint64_t>(text.size()) | (table != 0 ? TableBit : 0U) |
                      (keptAside ? AsideBit : 0U),
                  col, row};
  char words[TrailerSize];
  std::memcpy(words, &t.word, 8);
  std::memcpy(words + 8, &t.col, 4);
  std::memcpy(words + 12, &t.row, 4);
  if (keptAside) {
    aside.push_back(std::move(text));
  } else {
    log.append(text);
  }
  log.append(words, TrailerSize);
}

Trailer trailerEndingAt(const std::string& log, std::size_t end) {
  Trailer t{};
  const char* words = log.data() + end - TrailerSize;
  std::memcpy(&t.word, words, 8);
  std::memcpy(&t.col, words + 8, 4);
  std::memcpy(&t.row, words + 12, 4);
  return t;
}

Trailer lastTrailer(const std::string& log) {
  return trailerEndingAt(log, log.size());
}

std::int64_t countRecords(const std::string& log) {
  std::int64_t n = 0;
  for (std::size_t end = log.size(); end > 0; ++n) {
    end -= trailerEndingAt(log, end).size();
  }
  return n;
}

std::uint64_t totalSize(const std::vector<std::string>& texts) {
  std::uint64_t total = 0;
  for (const std::string& text : texts) {
    total += text.size();
  }
  return total;
}

std::string_view textOf(const TextTable& table, std::int32_t col, std::int32_t row,
                        std::string& label) {
  std::string_view text;
  table.forEachInRow(row, col, col, [&](std::int32_t, std::string_view t) { text = t; });
  // A header label is made for the call and gone after it; keep it.
  label.assign(text);
  return label;
}

}  // namespace

TableHistory::TableHistory(TextTable& a, TextTable& b, DimensionSelector& selector)
    : a_(a), b_(b), selector_(selector), maxBytes_(availableMemoryBytes() / 4) {}

TableHistory::~TableHistory() {
  listen(false);
}

void TableHistory::setLimits(std::size_t maxEntries, std::uint64_t maxBytes) {
  maxEntries_ = maxEntries;
  maxBytes_ = maxBytes;
}

void TableHistory::listen(bool on) {
  if (on) {
    a_.setWriteListener(
        [this](std::int32_t c, std::int32_t r, std::string& old) { record(0, c, r, old); });
    b_.setWriteListener(
        [this](std::int32_t c, std::int32_t r, std::string& old) { record(1, c, r, old); });
  } else {
    a_.setWriteListener(nullptr);
    b_.setWriteListener(nullptr);
  }
}

void TableHistory::begin(std::string name, HistoryPlace place) {
  commit();
  open_ = Entry{std::move(name), place, {}, {}, 0, selector_.text(), {}};
  openTooLarge_ = false;
  listen(true);
}

void TableHistory::record(int table, std::int32_t col, std::int32_t row, std::string& oldText) {
  if (!open_ || openTooLarge_) {
    return;
  }
  std::string& log = open_->log;
  // A cell written again and again (each keystroke of an editor session) keeps the text it had
  // before the first write only.
  if (!log.empty()) {
    const Trailer last = lastTrailer(log);
    if (last.table() == table && last.col == col && last.row == row) {
      return;
    }
  }
  if (open_->bytes() + oldText.size() + TrailerSize > maxBytes_) {
    openTooLarge_ = true;
    std::string().swap(log);
    std::vector<std::string>().swap(open_->aside);
    listen(false);
    return;
  }
  if (oldText.size() >= AsideLength) {
    open_->asideBytes += oldText.size();
  }
  append(log, open_->aside, table, col, row, oldText);
}

void TableHistory::commit() {
  if (!open_) {
    return;
  }
  listen(false);
  Entry entry = std::move(*open_);
  open_.reset();
  if (openTooLarge_) {
    clear();
    return;
  }
  entry.selectorAfter = selector_.text();
  bool changed = entry.selectorBefore != entry.selectorAfter;
  if (!entry.log.empty()) {
    // An editor session that ended with the text it began with changed nothing.
    const Trailer last = lastTrailer(entry.log);
    const bool single = entry.log.size() == last.size();
    std::string label;
    const TextTable& table = last.table() == 0 ? a_ : b_;
    const std::string_view before = last.aside()
                                        ? std::string_view(entry.aside.back())
                                        : std::string_view(entry.log).substr(0, last.length());
    changed = changed || !single || textOf(table, last.col, last.row, label) != before;
  }
  if (!changed) {
    return;
  }
  redo_.clear();
  undo_.push_back(std::move(entry));
  trim();
}

std::uint64_t TableHistory::bytes() const {
  std::uint64_t total = 0;
  for (const Entry& s : undo_) {
    total += s.bytes();
  }
  for (const Entry& s : redo_) {
    total += s.bytes();
  }
  return total;
}

void TableHistory::trim() {
  while (undo_.size() + redo_.size() > maxEntries_ || bytes() > maxBytes_) {
    if (!undo_.empty()) {
      undo_.pop_front();
    } else if (!redo_.empty()) {
      // The redo list's far end, the entry done last of all.
      redo_.pop_front();
    } else {
      break;
    }
  }
}

void TableHistory::clear() {
  undo_.clear();
  redo_.clear();
}

std::optional<std::string> TableHistory::undoName() const {
  if (undo_.empty()) {
    return std::nullopt;
  }
  return undo_.back().name;
}

std::optional<std::string> TableHistory::redoName() const {
  if (redo_.empty()) {
    return std::nullopt;
  }
  return redo_.back().name;
}

std::optional<TableHistory::Replay> TableHistory::undo() {
  return replay(undo_, true);
}

std::optional<TableHistory::Replay> TableHistory::redo() {
  return replay(redo_, false);
}

std::optional<TableHistory::Replay> TableHistory::replay(std::deque<Entry>& from, bool undoing) {
  commit();
  // While a long command holds the tables, no write would pass (solving/document/state_lease.h).
  if (from.empty() || replaying_ || !StateLease::writesAllowed()) {
    return std::nullopt;
  }
  Entry entry = std::move(from.back());
  from.pop_back();
  return Replay(*this, std::move(entry), undoing);
}

void TableHistory::finished(Entry&& entry, bool undoing) {
  (undoing ? redo_ : undo_).push_back(std::move(entry));
  trim();
}

TableHistory::Replay::Replay(TableHistory& history, Entry&& entry, bool undoing)
    : history_(&history), entry_(std::move(entry)), undoing_(undoing) {
  history_->replaying_ = true;
  cellCount_ = countRecords(entry_.log);
  swapped_.reserve(entry_.log.size());
}

TableHistory::Replay::Replay(Replay&& other) noexcept
    : history_(std::exchange(other.history_, nullptr)),
      entry_(std::move(other.entry_)),
      swapped_(std::move(other.swapped_)),
      swappedAside_(std::move(other.swappedAside_)),
      undoing_(other.undoing_),
      cellCount_(other.cellCount_),
      cellsDone_(other.cellsDone_),
      done_(other.done_) {}

TableHistory::Replay::~Replay() {
  if (history_ == nullptr) {
    return;
  }
  history_->replaying_ = false;
  if (!done_) {
    history_->clear();
  }
}

bool TableHistory::Replay::advance(std::int64_t maxCells) {
  if (done_) {
    return true;
  }
  TextTable* const tables[2] = {&history_->a_, &history_->b_};
  // One notification per table and call: the views repaint once for all its cells.
  const TextTable::Batch batchA(*tables[0]);
  const TextTable::Batch batchB(*tables[1]);
  std::string& log = entry_.log;
  for (std::int64_t n = std::max<std::int64_t>(maxCells, 1); n > 0 && !log.empty(); --n) {
    const Trailer t = lastTrailer(log);
    const std::size_t recordAt = log.size() - t.size();
    std::string text;
    if (t.aside()) {
      text = std::move(entry_.aside.back());
      entry_.aside.pop_back();
    } else {
      text = log.substr(recordAt, t.length());
    }
    TextTable& table = *tables[t.table()];
    // The text now in the cell is what the opposite replay writes back.
    std::string now = table.exchangeCell(t.col, t.row, std::move(text));
    append(swapped_, swappedAside_, t.table(), t.col, t.row, now);
    log.resize(recordAt);
    ++cellsDone_;
  }
  if (!log.empty()) {
    return false;
  }
  // The records were read from the end, so the opposite replay, reading from the end too,
  // writes them in the order of the first run.
  std::string().swap(log);
  log.swap(swapped_);
  entry_.aside.swap(swappedAside_);
  entry_.asideBytes = totalSize(entry_.aside);
  done_ = true;
  history_->replaying_ = false;
  TableHistory& history = *std::exchange(history_, nullptr);
  const std::string selectorText = undoing_ ? entry_.selectorBefore : entry_.selectorAfter;
  const HistoryPlace place = entry_.place;
  const std::string name = entry_.name;
  history.finished(std::move(entry_), undoing_);
  entry_.name = name;
  entry_.place = place;
  // Last, since it may raise the dimension routine's error: the cells are back already and the
  // entry is on the other list.
  history.selector_.setText(selectorText);
  return true;
}

void TableHistory::Replay::run() {
  while (!advance(INT64_MAX)) {
  }
}

}  // namespace gauss
