#include "solving/table_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "solving/memory.h"
#include "solving/state_lease.h"

namespace gauss {

namespace {

// A cell's record ends in three 32-bit words: the text's length with the table's index in the
// top bit, the column and the row.
constexpr std::size_t TrailerSize = 12;
constexpr std::uint32_t TableBit = 0x80000000U;

struct Trailer {
  std::uint32_t lengthAndTable;
  std::int32_t col;
  std::int32_t row;
  std::size_t length() const { return lengthAndTable & ~TableBit; }
  int table() const { return (lengthAndTable & TableBit) != 0 ? 1 : 0; }
};

void append(std::string& log, int table, std::int32_t col, std::int32_t row,
            std::string_view text) {
  const Trailer t{static_cast<std::uint32_t>(text.size()) | (table != 0 ? TableBit : 0U), col, row};
  char words[TrailerSize];
  std::memcpy(words, &t.lengthAndTable, 4);
  std::memcpy(words + 4, &t.col, 4);
  std::memcpy(words + 8, &t.row, 4);
  log.append(text);
  log.append(words, TrailerSize);
}

Trailer lastTrailer(const std::string& log) {
  Trailer t{};
  const char* words = log.data() + log.size() - TrailerSize;
  std::memcpy(&t.lengthAndTable, words, 4);
  std::memcpy(&t.col, words + 4, 4);
  std::memcpy(&t.row, words + 8, 4);
  return t;
}

std::int64_t countRecords(const std::string& log) {
  std::int64_t n = 0;
  for (std::size_t end = log.size(); end > 0; ++n) {
    Trailer t{};
    std::memcpy(&t.lengthAndTable, log.data() + end - TrailerSize, 4);
    end -= TrailerSize + t.length();
  }
  return n;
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

void TableHistory::setLimits(std::size_t maxSteps, std::uint64_t maxBytes) {
  maxSteps_ = maxSteps;
  maxBytes_ = maxBytes;
}

void TableHistory::listen(bool on) {
  if (on) {
    a_.setWriteListener(
        [this](std::int32_t c, std::int32_t r, std::string_view old) { record(0, c, r, old); });
    b_.setWriteListener(
        [this](std::int32_t c, std::int32_t r, std::string_view old) { record(1, c, r, old); });
  } else {
    a_.setWriteListener(nullptr);
    b_.setWriteListener(nullptr);
  }
}

void TableHistory::begin(std::string name, HistoryPlace place) {
  commit();
  open_ = Step{std::move(name), place, {}, selector_.text(), {}};
  openTooLarge_ = false;
  listen(true);
}

void TableHistory::record(int table, std::int32_t col, std::int32_t row, std::string_view oldText) {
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
  if (log.size() + oldText.size() + TrailerSize > maxBytes_) {
    openTooLarge_ = true;
    std::string().swap(log);
    listen(false);
    return;
  }
  append(log, table, col, row, oldText);
}

void TableHistory::commit() {
  if (!open_) {
    return;
  }
  listen(false);
  Step step = std::move(*open_);
  open_.reset();
  if (openTooLarge_) {
    clear();
    return;
  }
  step.selectorAfter = selector_.text();
  bool changed = step.selectorBefore != step.selectorAfter;
  if (!step.log.empty()) {
    // An editor session that ended with the text it began with changed nothing.
    const Trailer last = lastTrailer(step.log);
    const bool single = step.log.size() == TrailerSize + last.length();
    std::string label;
    const TextTable& table = last.table() == 0 ? a_ : b_;
    changed = changed || !single ||
              textOf(table, last.col, last.row, label) !=
                  std::string_view(step.log.data(), last.length());
  }
  if (!changed) {
    return;
  }
  redo_.clear();
  undo_.push_back(std::move(step));
  trim();
}

std::uint64_t TableHistory::bytes() const {
  std::uint64_t total = 0;
  for (const Step& s : undo_) {
    total += s.bytes();
  }
  for (const Step& s : redo_) {
    total += s.bytes();
  }
  return total;
}

void TableHistory::trim() {
  while (undo_.size() + redo_.size() > maxSteps_ || bytes() > maxBytes_) {
    if (!undo_.empty()) {
      undo_.pop_front();
    } else if (!redo_.empty()) {
      // The redo list's far end, the step done last of all.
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

std::optional<TableHistory::Replay> TableHistory::replay(std::deque<Step>& from, bool undoing) {
  commit();
  // While a long command holds the tables, no write would pass (solving/state_lease.h).
  if (from.empty() || replaying_ || !StateLease::writesAllowed()) {
    return std::nullopt;
  }
  Step step = std::move(from.back());
  from.pop_back();
  return Replay(*this, std::move(step), undoing);
}

void TableHistory::finished(Step&& step, bool undoing) {
  (undoing ? redo_ : undo_).push_back(std::move(step));
  trim();
}

TableHistory::Replay::Replay(TableHistory& history, Step&& step, bool undoing)
    : history_(&history), step_(std::move(step)), undoing_(undoing) {
  history_->replaying_ = true;
  cellCount_ = countRecords(step_.log);
  swapped_.reserve(step_.log.size());
}

TableHistory::Replay::Replay(Replay&& other) noexcept
    : history_(std::exchange(other.history_, nullptr)),
      step_(std::move(other.step_)),
      swapped_(std::move(other.swapped_)),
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

bool TableHistory::Replay::step(std::int64_t maxCells) {
  if (done_) {
    return true;
  }
  TextTable* const tables[2] = {&history_->a_, &history_->b_};
  // One notification per table and call: the views repaint once for all its cells.
  const TextTable::Batch batchA(*tables[0]);
  const TextTable::Batch batchB(*tables[1]);
  std::string& log = step_.log;
  for (std::int64_t n = std::max<std::int64_t>(maxCells, 1); n > 0 && !log.empty(); --n) {
    const Trailer t = lastTrailer(log);
    const std::size_t textAt = log.size() - TrailerSize - t.length();
    TextTable& table = *tables[t.table()];
    // The text now in the cell is what the opposite replay writes back.
    const std::string now = table.exchangeCell(t.col, t.row, log.substr(textAt, t.length()));
    append(swapped_, t.table(), t.col, t.row, now);
    log.resize(textAt);
    ++cellsDone_;
  }
  if (!log.empty()) {
    return false;
  }
  // The records were read from the end, so the opposite replay, reading from the end too,
  // writes them in the order of the first run.
  std::string().swap(log);
  log.swap(swapped_);
  done_ = true;
  history_->replaying_ = false;
  TableHistory& history = *std::exchange(history_, nullptr);
  const std::string selectorText = undoing_ ? step_.selectorBefore : step_.selectorAfter;
  const HistoryPlace place = step_.place;
  const std::string name = step_.name;
  history.finished(std::move(step_), undoing_);
  step_.name = name;
  step_.place = place;
  // Last, since it may raise the dimension routine's error: the cells are back already and the
  // step is on the other list.
  history.selector_.setText(selectorText);
  return true;
}

void TableHistory::Replay::run() {
  while (!step(INT64_MAX)) {
  }
}

}  // namespace gauss
