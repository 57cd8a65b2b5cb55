// The one gate in front of the program's state while a long command runs. A long solve's
// workers read FeldA, FeldB and N (and the arrays) beside the window's event loop; a long paste
// writes a table a little at a time between two turns of it. Whatever arrives meanwhile (input to
// any window, a menu entry, a shortcut, a timer, an action or text edit of assistive technology, a
// drop, a file) must neither run a handler nor change a table, N or the selector's text.
//
// A long command takes a lease for as long as it runs:
// - a reading lease (the solve job, from beginSolve until its outcome is handed over): nothing
//   at all may change the tables, N or the selector;
// - a writing lease (the window's long operation): only the command's own turns, each inside a
//   WorkScope, may change them.
// Two checks use it. dispatch() (window/base/error_display.h) runs no handler while a lease is out,
// so nothing half-runs; every mutator of TextTable and DimensionSelector, and SpinEditNChange,
// refuses (does nothing) unless writes are allowed, so a path that never reaches dispatch() is
// harmless too, not a crash.
//
//   {
//     StateLease lease(StateLease::Reading);  // the workers start reading FeldA
//     StateLease::writesAllowed() -> false;   // FeldA.setCell(1, 1, "7") changes nothing
//     StateLease::heldByCommand() -> true;    // dispatch(handler) does not call handler
//   }
//   StateLease::writesAllowed() -> true
//
//   StateLease lease(StateLease::Writing);    // a long paste
//   { StateLease::WorkScope turn;  table.setCell(3, 2, "1,5"); }   // written: its own turn
//   table.setCell(3, 2, "2");                                        // refused
//
// Leases live on the window's thread and are taken and given back there; the counts are
// atomic only so that a check made on any thread is well defined. There is one window, so
// there is one gate for the process.
#pragma once

#include <atomic>

namespace gauss {

class StateLease {
 public:
  enum Kind { Reading, Writing };

  explicit StateLease(Kind kind);
  ~StateLease() { release(); }
  StateLease(StateLease&& other) noexcept;
  StateLease& operator=(StateLease&&) = delete;
  StateLease(const StateLease&) = delete;
  StateLease& operator=(const StateLease&) = delete;

  // Gives the lease back before the end of its scope (the solve job, once its work is done).
  void release();

  // A turn of the command that holds a writing lease: its writes pass while it runs.
  class WorkScope {
   public:
    WorkScope();
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
  };

  // Whether a table, N or the selector may change now: no reading lease is out, and either no
  // writing lease either, or the holder's own turn is running.
  static bool writesAllowed();
  // Whether a long command holds the state now, so that no handler may run: a lease is out and
  // the holder's own turn is not what is running.
  static bool heldByCommand();

 private:
  Kind kind_;
  bool active_ = true;

  static std::atomic<int> readers_;
  static std::atomic<int> writers_;
  static std::atomic<int> working_;
};

}  // namespace gauss
