// The whole state of the program and its five handlers, without any window toolkit. The main
// window owns one GaussCore, shows its tables and selector, and forwards events to the handlers;
// it holds no rule of its own.
//
//   GaussCore core(errorDialog);  core.decimalSeparator().set(',');
//   core.FormCreate(nullptr);     // N = 5, tables sized and labelled for five equations
//   core.BeispielClick(nullptr);  core.RechneClick(nullptr);
//   core.FeldX.cell(1, 2) -> "-2"
//
// Each handler has a source of its own, named gauss_core_*.cpp: SpinEditNChange and FormCreate
// in gauss_core_dimension.cpp, RechneClick and its phases in gauss_core_solve.cpp (solve.cpp
// holds SolveJob, the command's middle), BeispielClick in gauss_core_example.cpp, FeldAKeyPress
// in gauss_core_key_filter.cpp.
// Errors leave the handlers as GaussError exceptions; nothing here catches them.
#pragma once

#include <cstdint>
#include <optional>

#include "solving/arithmetic/extended_arrays.h"
#include "solving/arithmetic/number_text.h"
#include "solving/commands/error_dialog.h"
#include "solving/document/dimension_selector.h"
#include "solving/document/table_history.h"
#include "solving/document/tables.h"

namespace gauss {

class SolveJob;

class GaussCore {
 public:
  // The object that raised an event. No handler reads it.
  using Sender = const void*;

  explicit GaussCore(ErrorDialog& errorDialog);
  GaussCore(const GaussCore&) = delete;
  GaussCore& operator=(const GaussCore&) = delete;

  // The tables as the window is created: FeldA 11 x 11, FeldB and FeldX 2 x 11, both headers.
  TextTable FeldA{11, 11};
  TextTable FeldX{2, 11, "X"};
  TextTable FeldB{2, 11, "B"};
  // Initial text "5"; its change handler is SpinEditNChange.
  DimensionSelector SpinEditN;
  // Undo and redo of FeldA's and FeldB's texts: whoever changes them (the window's editors and
  // pastes, the example, a file opened) does so inside a step of it.
  TableHistory history{FeldA, FeldB, SpinEditN};

  // The dimension routine, run for every change of the selector's text.
  void SpinEditNChange(Sender sender);
  // Runs SpinEditNChange once; the window calls it after its controls exist.
  void FormCreate(Sender sender);
  // Reads FeldA and FeldB, solves, writes the rounded solution into FeldX.
  void RechneClick(Sender sender);
  // RechneClick's first and last phase, for a solve whose middle runs on worker threads
  // (solving/commands/solve.h): the checks and array sizes, and the writing of the outcome. No job
  // (nothing done) while a long command holds the state (solving/document/state_lease.h).
  std::optional<SolveJob> beginSolve();
  void endSolve(SolveJob& job);
  // Loads the three-equation example.
  void BeispielClick(Sender sender);
  // Every character typed into FeldA passes here before the cell receives it: "." becomes the
  // decimal separator ("." -> "," on a German desktop, "." stays "." on an English one).
  void FeldAKeyPress(Sender sender, char32_t& key);

  std::int32_t n() const { return N; }
  // Whether the solve command runs inside the click: a small system whose texts are short
  // enough to convert in a few milliseconds (solving/commands/solve.h).
  bool solvesInsideClick() const;
  // Whether the last solve command wrote its whole solution into FeldX: false from the start of
  // a solve until it has, so also after "keine Lösung!", an error or a cancelled solve.
  bool solutionWritten() const { return solutionWritten_; }
  DecimalSeparator& decimalSeparator() { return separator_; }
  const DecimalSeparator& decimalSeparator() const { return separator_; }

  // The memory the solve command may use for its arrays: by default what the machine has
  // available now, less room for the worker threads. Tests set it to reach the out-of-memory
  // path cheaply.
  void setMemoryLimit(std::uint64_t bytes) { memoryLimit_ = bytes; }
  std::uint64_t memoryLimit() const;

 private:
  // N + 1, the size of every table and array for N equations; IntegerOverflowError for the
  // largest N.
  std::int32_t nPlusOne() const;

  ErrorDialog& errorDialog_;
  DecimalSeparator separator_;
  std::optional<std::uint64_t> memoryLimit_;
  bool solutionWritten_ = false;

  std::int32_t N = 0;
  ExtendedMatrix A;
  ExtendedArray B;
  ExtendedArray X;
};

}  // namespace gauss
