// The solve command RechneClick: read the coefficient and right-hand-side texts, eliminate,
// substitute backwards, write the rounded solution texts into FeldX
// (solving/arithmetic/elimination.h has the arithmetic). A small system is solved inside the click;
// a large one takes seconds, so the window runs the middle of the command on worker threads while
// its event loop goes on. The command is therefore cut into three phases with the same effects as
// one pass:
//
//   SolveJob job = core.beginSolve().value();  // window's thread: N + 1, range and memory
//                                       // checks, array sizes; throws as RechneClick does;
//                                       // no job while a long command holds the state
//   job.compute(monitor);               // any thread: conversions, elimination, back
//                                       // substitution, texts, on workersFor(N) threads;
//                                       // never throws, keeps the outcome
//   core.endSolve(job);                 // window's thread: writes FeldX, shows "keine Lösung!"
//                                       // or throws the command's error
//
// From beginSolve until endSolve (or the job's end) the job holds a reading lease on the state
// (solving/document/state_lease.h): no table, N or selector text changes and no handler runs, so
// the workers read FeldA and FeldB as they were when the command began. The window's thread must
// know that compute() has returned (a join or an acquire load of a flag the worker set last)
// before it calls endSolve.
//
// RechneClick is the three in a row.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "solving/arithmetic/elimination.h"
#include "solving/arithmetic/extended_arrays.h"
#include "solving/arithmetic/worker_team.h"
#include "solving/document/state_lease.h"
#include "solving/document/tables.h"

namespace gauss {

class GaussCore;

// Up to this many equations the command runs inside the click on the window's thread alone:
// about twenty milliseconds on one core.
constexpr std::int32_t SynchronousSolveLimit = 300;

// Whether a solve of n equations runs inside the click.
constexpr bool solvesInsideClick(std::int32_t n) {
  return n <= SynchronousSolveLimit;
}

// The text a solve inside the click may convert, a few milliseconds of it: a small system with
// a cell of 500 MB (a number with that many digits) runs beside the window as a large one does.
constexpr std::uint64_t SynchronousSolveTextBytes = std::uint64_t{4} << 20;

// The bytes of the cells of A (n x n) and B (n) that the solve of n equations converts, counted
// until they pass `bound`: then a number above it.
std::uint64_t systemTextBytes(const TextTable& a, const TextTable& b, std::int32_t n,
                              std::uint64_t bound);

// A long solve's progress, 0..SolveProgressSteps, by the share of its work done: the rows of A
// converted, then the columns eliminated, each by what it costs. Converting a cell takes about
// as long as 25 of the elimination's multiply-adds (33 ns against 1.3 ns on one core), so at
// N = 3000 the conversion is the first 2 % of the bar, and the elimination's early columns,
// which update the whole trailing matrix, move it more than its late ones.
//
//   nothing done -> 0;  N = 3000, every row converted -> 24;  every column eliminated -> 1000
constexpr int SolveProgressSteps = 1000;
constexpr double ConversionCostPerCell = 25;
int solveProgress(const EliminationMonitor& monitor, std::int32_t n);

// The threads a solve of n equations uses, the one decision of it: one inside the click, every
// core beyond (where the elimination is worth at least workersWorthStarting(301) = 33).
int workersFor(std::int32_t n);

// The bytes the arrays A (n+1)^2, X and B (n+1 each) need, for n >= -1.
std::uint64_t arrayBytes(std::int64_t n);

// What the elimination needs beside the arrays, for n equations on `workers` threads: the
// packed panel rows and, for a solve beside the window, the workers' stacks (a solve inside the
// click makes no thread).
std::uint64_t workspaceBytes(std::int64_t n, int workers);

class SolveJob {
 public:
  enum class Outcome {
    Pending,     // compute() has not run
    Solved,      // texts() holds one text per equation
    NoSolution,  // a pivot below PivotThreshold: "keine Lösung!"
    Failed,      // error() ends the command; texts() holds the rows written before it
    Cancelled,   // stopped on request: FeldX stays as it is, no error
  };

  // Conversions, elimination, back substitution and the texts, on one team of workersFor(N)
  // threads (solving/arithmetic/worker_team.h) that serves all of them, under the extended
  // environment whatever the calling thread was set to. Reads FeldA and FeldB, which nothing may
  // write meanwhile; writes only the arrays and the job. Looks at the monitor between rows and
  // panels.
  void compute(EliminationMonitor& monitor) noexcept { compute(monitor, workers_); }
  // The same on exactly `workers` threads, for tests.
  void compute(EliminationMonitor& monitor, int workers) noexcept;

  Outcome outcome() const { return outcome_; }
  const std::vector<std::string>& texts() const { return texts_; }
  std::exception_ptr error() const { return error_; }

 private:
  friend class GaussCore;
  SolveJob(const TextTable& feldA, const TextTable& feldB, ExtendedMatrix& a, ExtendedArray& b,
           ExtendedArray& x, std::int32_t n, char separator)
      : feldA_(feldA),
        feldB_(feldB),
        a_(a),
        b_(b),
        x_(x),
        n_(n),
        separator_(separator),
        workers_(workersFor(n)) {}

  // Reads A row by row, then B; false when a cell did not convert (error_ set) or on a cancel.
  bool convert(EliminationMonitor& monitor, WorkerTeam& team);

  const TextTable& feldA_;
  const TextTable& feldB_;
  ExtendedMatrix& a_;
  ExtendedArray& b_;
  ExtendedArray& x_;
  std::int32_t n_;
  char separator_;
  int workers_;
  Outcome outcome_ = Outcome::Pending;
  std::vector<std::string> texts_;
  std::exception_ptr error_;
  // Given back by endSolve, before it writes FeldX.
  StateLease lease_{StateLease::Reading};
};

}  // namespace gauss
