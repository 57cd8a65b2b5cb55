// The arithmetic of the solve command: forward elimination with row-wise partial pivoting and
// back substitution in 80-bit extended precision. The results are defined by one order of
// operations, the plain column-by-column one:
//
//   for each column i = 1..n:
//     p := the row j >= i with the largest |a[j][i]| (strict >, so the upper row wins ties);
//     exchange rows p and i in columns i..n, and b[p] with b[i];
//     |a[i][i]| < PivotThreshold -> no solution;
//     f := 1 / a[i][i];  a[i][k] := f * a[i][k] for k > i;  b[i] := f * b[i];
//     for each row l > i: b[l] := b[l] - b[i] * a[l][i];
//                         a[l][m] := a[l][m] - a[l][i] * a[i][m] for m > i;
//
// every product and difference a separate extended operation, rounded to nearest. eliminate()
// computes these operations, in this order per entry, but in panels of columns and on several
// cores (elimination.cpp says how). The outcome, b and the upper triangle with the diagonal
// (the normalised pivot rows right of their pivot, and the pivots) get the plain order's bits.
// Below the diagonal each column holds the same multipliers a[l][i], but not all in the plain
// order's rows: an exchange moves the multipliers of a panel's earlier columns with their row,
// where the plain order leaves them in place. Nothing reads them after the elimination.
//
//   A = [[1, 2, 5], [3, 1, 4], [-2, 5, 9]], b = [4, 11, -7]  ->  x = (3, -2, 1)
#pragma once

#include <atomic>
#include <cstdint>

#include "solving/extended_arrays.h"
#include "solving/worker_team.h"

namespace gauss {

// The extended value nearest 1e-10. A pivot of smaller magnitude means "keine Lösung!".
extern const Extended PivotThreshold;

// Shared between a running solve and the thread that waits for it: the waiting thread asks for
// a stop, the solve reports how many rows of A it has converted and how many columns it has
// eliminated. The stop is looked at between rows and between panels of a few columns.
struct EliminationMonitor {
  std::atomic<bool> cancelled{false};
  std::atomic<std::int32_t> rowsConverted{0};
  std::atomic<std::int32_t> columnsDone{0};
};

enum class EliminationResult {
  Eliminated,  // every pivot passed; a holds the normalised upper triangle, b the new b
  NoPivot,     // a pivot was below PivotThreshold: "keine Lösung!"
  Cancelled,   // the monitor asked for a stop; a and b are of no further use
};

// Forward elimination over rows and columns 1..n of a and b (index 0 unused), on up to `workers`
// threads: no more than workersWorthStarting(n), so that a small system never waits for threads
// that cost more than they give. Throws OverflowError when an operation of the plain order before
// the first failing pivot overflows the extended range, as the plain order, which tests after every
// column, does. Every thread it computes on, the calling one included, works under the extended
// environment (solving/extended.h) whatever it was set to, and their fault flags all count; the
// caller gets its own control words and flags back. The bits of the result depend
// neither on `workers` nor on the caller's environment.
EliminationResult eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n,
                            EliminationMonitor& monitor, int workers = allWorkers());
// The same without a monitor: true when eliminated, false for "keine Lösung!".
bool eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n, int workers = allWorkers());

// How eliminate() shares a panel's work beyond the team's size.
struct EliminationSchedule {
  // Below this many updates (columns right of the panel * (rows below it + its width) * its
  // width) a panel's updates run on the calling thread alone: waking the others would cost
  // more. 0: every panel on the whole team, as tests need it to reach the threads with small
  // systems.
  std::uint64_t parallelUpdates = std::uint64_t{1} << 16;
};

// The same on a team the caller owns, all of its threads whatever n (a solve's one team, which
// converts the texts too; a test's team of an exact size), with the same results and the same
// environment contract: each thread of the team installs the extended environment before its
// share when it lacks it, and fault flags left on a helper by earlier work do not count.
EliminationResult eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n,
                            EliminationMonitor& monitor, WorkerTeam& team,
                            const EliminationSchedule& schedule = {});

// The threads eliminate() starts at most for n equations: 1 up to N = 111, one more per 6
// equations beyond, 15 at N = 190.
int workersWorthStarting(std::int32_t n);

// The bytes eliminate() allocates for n equations beside a and b: the panel's copy, its packed
// pivot rows and a cache line per block of 256 columns for the threads' hand-overs (n >= 0; 0
// below).
std::uint64_t eliminationWorkspaceBytes(std::int64_t n);

// x[i] := b[i] - sum over j > i of a[i][j] * x[j], for i = n down to 1, j ascending.
// Throws OverflowError when an operation overflows. Computes under the extended environment and
// gives the caller its own back, as eliminate() does.
void backSubstitute(const ExtendedMatrix& a, const ExtendedArray& b, ExtendedArray& x,
                    std::int32_t n);

}  // namespace gauss
