// Undo and redo of the cell texts of FeldA and FeldB.
//
// An entry is everything written into the two tables between begin() and commit(): one cell
// editor's session, one paste, the example, a file opened. It keeps, for each cell written, only
// the text that the write replaced (a paste over empty cells keeps their addresses, not a copy
// of the tables), the selector's text before and after (the N the entry changed), and the cell
// to return to. Undo writes the kept texts back and keeps the texts it replaces in their place,
// so that the same entry then redoes: an entry holds one text per cell whichever way it last went.
//
//   TableHistory h(core.FeldA, core.FeldB, core.SpinEditN);
//   h.begin("Einfügen", {&core.FeldA, 1, 1});  core.FeldA.setCell(1, 1, "7");  h.commit();
//   h.undoName() -> "Einfügen"
//   h.undo()->run();   -> FeldA [1, 1] is "" again; h.redoName() -> "Einfügen"
//
// A new entry empties the redo list. The history is bounded by entries and by bytes; the oldest
// entries go first. An entry that alone is larger than the byte bound is not kept, and since the
// entries before it no longer lead to the tables as they are, they go too: nothing is left to undo.
//
// FeldX is not part of it: only the solve command writes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solving/document/dimension_selector.h"
#include "solving/document/tables.h"

namespace gauss {

// Where an entry happened: the table and the cell that is current again after undo or redo.
struct HistoryPlace {
  const TextTable* table = nullptr;
  std::int32_t col = 1;
  std::int32_t row = 1;
};

class TableHistory {
 public:
  static constexpr std::size_t DefaultMaxEntries = 100;

  // The byte bound starts as a quarter of the memory the machine has available now.
  TableHistory(TextTable& a, TextTable& b, DimensionSelector& selector);
  ~TableHistory();
  TableHistory(const TableHistory&) = delete;
  TableHistory& operator=(const TableHistory&) = delete;

  // Takes effect at the next commit or replay.
  void setLimits(std::size_t maxEntries, std::uint64_t maxBytes);

  // Opens an entry named `name` ("Eingabe", "Einfügen", "Beispiel", "Öffnen"): every change of a
  // cell of A or B until commit() belongs to it. An entry still open is committed first.
  void begin(std::string name, HistoryPlace place);
  // Closes the open entry (nothing when none is open). An entry that changed nothing is dropped;
  // any other empties the redo list.
  void commit();
  bool recording() const { return open_.has_value(); }

  // The names of the entries that undo and redo would take back or do again.
  std::optional<std::string> undoName() const;
  std::optional<std::string> redoName() const;
  std::size_t undoCount() const { return undo_.size(); }
  std::size_t redoCount() const { return redo_.size(); }
  // What the kept entries cost: their texts, 16 bytes per cell, and their names.
  std::uint64_t bytes() const;

  // An entry open while it lives: begin() on construction, commit() at the end of the scope,
  // also when an error leaves it (what was written before the error is undone with the rest).
  //
  //   { TableHistory::Scope entry(history, "Beispiel", {&FeldA, 1, 1}); BeispielClick(...); }
  class Scope {
   public:
    Scope(TableHistory& history, std::string name, HistoryPlace place) : history_(history) {
      history_.begin(std::move(name), place);
    }
    ~Scope() { history_.commit(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    TableHistory& history_;
  };

  class Replay;
  // The last entry taken back (or done again) a few cells at a time, so that a window keeps its
  // event loop going meanwhile; nullopt when there is nothing to do or a long command holds the
  // tables. An open entry is committed first. The history must not be changed until the replay is
  // done.
  std::optional<Replay> undo();
  std::optional<Replay> redo();

 private:
  struct Entry {
    std::string name;
    HistoryPlace place;
    // Per cell, appended in the order written: the text, then its length as a 64-bit word
    // (the table's index and whether the text is aside in its top bits), column and row as
    // 32-bit words. Read from the end.
    std::string log;
    // The long texts, taken from the table instead of copied into the log: one per record that
    // says so, the last record's at the back.
    std::vector<std::string> aside;
    std::uint64_t asideBytes = 0;
    std::string selectorBefore;
    std::string selectorAfter;
    std::uint64_t bytes() const {
      return log.size() + asideBytes + name.size() + selectorBefore.size() + selectorAfter.size();
    }
  };

  void record(int table, std::int32_t col, std::int32_t row, std::string& oldText);
  void listen(bool on);
  std::optional<Replay> replay(std::deque<Entry>& from, bool undoing);
  void finished(Entry&& entry, bool undoing);
  void trim();
  void clear();

  TextTable& a_;
  TextTable& b_;
  DimensionSelector& selector_;
  std::size_t maxEntries_ = DefaultMaxEntries;
  std::uint64_t maxBytes_;
  // Oldest first; the back is undone (or redone) next.
  std::deque<Entry> undo_;
  std::deque<Entry> redo_;
  std::optional<Entry> open_;
  bool openTooLarge_ = false;
  bool replaying_ = false;

  friend class Replay;
};

// Up to this many cells an undo or redo runs inside its key press, as many as a paste writes
// there (SynchronousPasteLength, solving/document/cell_block.h); a larger one runs in slices.
constexpr std::int64_t SynchronousReplayCells = 50'000;

// Whether a replay of `cells` cells runs inside the key press.
constexpr bool replaysInsideKeyPress(std::int64_t cells) {
  return cells <= SynchronousReplayCells;
}

// One undo or redo under way. Each call of advance() swaps up to `maxCells` cells; the selector
// takes its text when the last cell is done, and the entry moves to the other list.
//
//   auto replay = history.undo();
//   while (replay && !replay->advance(10000)) { /* repaint, show replay->cellsDone() */ }
class TableHistory::Replay {
 public:
  Replay(Replay&& other) noexcept;
  Replay& operator=(Replay&&) = delete;
  // A replay left before its end (the program quitting) leaves tables that no kept entry leads
  // back from: the history is emptied.
  ~Replay();

  bool advance(std::int64_t maxCells);
  // Runs the replay to its end.
  void run();
  bool done() const { return done_; }
  std::int64_t cellCount() const { return cellCount_; }
  std::int64_t cellsDone() const { return cellsDone_; }
  // The entry's name and place, the cell to make current when done.
  const std::string& name() const { return entry_.name; }
  const HistoryPlace& place() const { return entry_.place; }

 private:
  friend class TableHistory;
  Replay(TableHistory& history, Entry&& entry, bool undoing);

  TableHistory* history_;
  Entry entry_;
  std::string swapped_;
  std::vector<std::string> swappedAside_;
  bool undoing_;
  std::int64_t cellCount_ = 0;
  std::int64_t cellsDone_ = 0;
  bool done_ = false;
};

}  // namespace gauss
