#include <new>
#include <optional>

#include "solving/arithmetic/errors.h"
#include "solving/arithmetic/memory.h"
#include "solving/commands/gauss_core.h"
#include "solving/commands/solve.h"
#include "solving/document/state_lease.h"

namespace gauss {

std::uint64_t GaussCore::memoryLimit() const {
  if (memoryLimit_) {
    return *memoryLimit_;
  }
  const std::uint64_t available = availableMemoryBytes();
  const std::uint64_t room = workspaceBytes(N, workersFor(N));
  return available > room ? available - room : 0;
}

bool GaussCore::solvesInsideClick() const {
  return gauss::solvesInsideClick(N) &&
         systemTextBytes(FeldA, FeldB, N, SynchronousSolveTextBytes) <= SynchronousSolveTextBytes;
}

std::optional<SolveJob> GaussCore::beginSolve() {
  solutionWritten_ = false;
  // A second solve would resize the arrays that the first one's workers use. Refused as
  // dispatch() refuses a click while a command holds the state, without a word, so that a
  // caller that does not ask dispatch() meets the same as the user.
  if (!StateLease::writesAllowed()) {
    return std::nullopt;
  }
  const std::int32_t order = nPlusOne();
  if (order < 0) {
    throw RangeError();
  }
  // Decided before anything is allocated: a system far too large must not push the machine
  // into swapping or the kernel's out-of-memory killer.
  if (arrayBytes(N) > memoryLimit()) {
    throw OutOfMemoryError(N);
  }
  const auto size = static_cast<std::size_t>(order);
  try {
    A.resize(size);
    X.resize(size);
    B.resize(size);
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError(N);
  }
  return SolveJob(FeldA, FeldB, A, B, X, N, separator_.get());
}

void GaussCore::endSolve(SolveJob& job) {
  job.lease_.release();
  switch (job.outcome()) {
    case SolveJob::Outcome::Pending:
    case SolveJob::Outcome::Cancelled:
      return;
    case SolveJob::Outcome::NoSolution:
      errorDialog_.showError("keine Lösung!");
      return;
    case SolveJob::Outcome::Solved:
    case SolveJob::Outcome::Failed:
      break;
  }
  const std::vector<std::string>& texts = job.texts();
  // One repaint of the solution table, not one per row.
  const TextTable::Batch batch(FeldX);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    FeldX.setCell(1, static_cast<std::int32_t>(i + 1), texts[i]);
  }
  if (job.error()) {
    std::rethrow_exception(job.error());
  }
  solutionWritten_ = true;
}

void GaussCore::RechneClick(Sender /*sender*/) {
  std::optional<SolveJob> job = beginSolve();
  if (!job) {
    return;
  }
  EliminationMonitor monitor;
  job->compute(monitor);
  endSolve(*job);
}

}  // namespace gauss
