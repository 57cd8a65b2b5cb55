#include "solving/solve.h"

#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "solving/errors.h"

// Every line of arithmetic below is one extended operation whose result is stored as an
// Extended. GCC on x86-64 computes long double on the x87 unit, which rounds each operation to
// the 64-bit significand set by the control word and has no fused multiply-add, so no
// contraction can merge a product into the following difference. Nothing here may be built
// with -ffast-math or similar: reassociation would change the printed digits.
//
// Overflow is detected through the sticky status flags, never trapped: the flags are cleared
// before the elimination and before the back substitution, and tested after every column and
// after the back substitution. Every value read from text is finite and every divisor is at
// least PivotThreshold in magnitude, so an overflow is the only way an infinity (and, from it,
// an invalid operation) can arise; both flags therefore mean the overflow error. Testing after
// each column, before the next pivot test, keeps an overflowed column from being judged as a
// missing pivot.

namespace gauss {

const Extended PivotThreshold = 0x1.b7cdfd9d7bdbab7ep-34L;

namespace {

constexpr int kArithmeticFault = FE_OVERFLOW | FE_INVALID;

void throwOnArithmeticFault() {
  if (std::fetestexcept(kArithmeticFault) != 0) {
    std::feclearexcept(kArithmeticFault);
    throw OverflowError();
  }
}

}  // namespace

bool eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n) {
  const auto size = static_cast<std::size_t>(n < 0 ? 0 : n);
  std::feclearexcept(kArithmeticFault);
  for (std::size_t i = 1; i <= size; ++i) {
    std::size_t p = i;
    for (std::size_t j = i + 1; j <= size; ++j) {
      // Strict: among equal magnitudes the upper row stays the pivot row.
      if (std::fabs(a[j][i]) > std::fabs(a[p][i])) {
        p = j;
      }
    }
    Extended* const pivotRow = a[i];
    if (p > i) {
      Extended* const other = a[p];
      for (std::size_t k = i; k <= size; ++k) {
        std::swap(pivotRow[k], other[k]);
      }
      std::swap(b[p], b[i]);
    }
    if (std::fabs(pivotRow[i]) < PivotThreshold) {
      return false;
    }
    const Extended f = 1.0L / pivotRow[i];
    for (std::size_t k = i + 1; k <= size; ++k) {
      pivotRow[k] = f * pivotRow[k];
    }
    b[i] = f * b[i];
    // The pivot row is normalised already, so the entry A[l][i] itself is the multiplier; it
    // is never written in this column (m > i), so holding it in a local changes no result.
    // Rows are taken in pairs only to share each load of the pivot row: every entry still
    // receives exactly the same two operations, and no entry depends on another of the column.
    std::size_t l = i + 1;
    for (; l + 1 <= size; l += 2) {
      Extended* const row0 = a[l];
      Extended* const row1 = a[l + 1];
      const Extended multiplier0 = row0[i];
      const Extended multiplier1 = row1[i];
      b[l] = b[l] - b[i] * multiplier0;
      b[l + 1] = b[l + 1] - b[i] * multiplier1;
      for (std::size_t m = i + 1; m <= size; ++m) {
        const Extended pivotEntry = pivotRow[m];
        row0[m] = row0[m] - multiplier0 * pivotEntry;
        row1[m] = row1[m] - multiplier1 * pivotEntry;
      }
    }
    if (l <= size) {
      Extended* const row = a[l];
      const Extended multiplier = row[i];
      b[l] = b[l] - b[i] * multiplier;
      for (std::size_t m = i + 1; m <= size; ++m) {
        row[m] = row[m] - multiplier * pivotRow[m];
      }
    }
    throwOnArithmeticFault();
  }
  return true;
}

void backSubstitute(const ExtendedMatrix& a, const ExtendedArray& b, ExtendedArray& x,
                    std::int32_t n) {
  const auto size = static_cast<std::size_t>(n < 0 ? 0 : n);
  std::feclearexcept(kArithmeticFault);
  for (std::size_t i = size; i >= 1; --i) {
    const Extended* const row = a[i];
    // An x87 register holds exactly the extended format, so keeping X[i] in a local until its
    // last subtraction gives the same bits as storing it after every step.
    Extended sum = b[i];
    for (std::size_t j = i + 1; j <= size; ++j) {
      sum = sum - row[j] * x[j];
    }
    x[i] = sum;
  }
  throwOnArithmeticFault();
}

std::uint64_t arrayBytes(std::int64_t n) {
  if (n < -1) {
    return 0;
  }
  // A holds (n+1)^2 entries, X and B n+1 each. Counts that do not fit 64 bits saturate, so a
  // huge system can never pass for a small one.
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const auto order = static_cast<std::uint64_t>(n) + 1;
  if (order > (std::uint64_t{1} << 32)) {
    return max;
  }
  const std::uint64_t entries = order * order + 2 * order;
  if (entries > max / sizeof(Extended)) {
    return max;
  }
  return entries * sizeof(Extended);
}

std::uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) {
    // Unknown: leave the decision to the allocator, whose failure is reported just the same.
    return std::numeric_limits<std::uint64_t>::max();
  }
  const auto p = static_cast<std::uint64_t>(pages);
  const auto s = static_cast<std::uint64_t>(pageSize);
  if (p > std::numeric_limits<std::uint64_t>::max() / s) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return p * s;
}

void GaussCore::RechneClick(Sender /*sender*/) {
  const std::int32_t order = nPlusOne();
  if (order < 0) {
    throw RangeError();
  }
  // Decided before anything is allocated: a system far too large must not push the machine
  // into swapping or the kernel's out-of-memory killer.
  if (arrayBytes(N) > memoryLimit_) {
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

  const char separator = separator_.get();
  for (std::int32_t r = 1; r <= N; ++r) {
    Extended* const row = A[static_cast<std::size_t>(r)];
    for (std::int32_t c = 1; c <= N; ++c) {
      row[static_cast<std::size_t>(c)] = textToNumber(FeldA.cell(c, r), separator);
    }
  }
  for (std::int32_t r = 1; r <= N; ++r) {
    B[static_cast<std::size_t>(r)] = textToNumber(FeldB.cell(1, r), separator);
  }

  if (!eliminate(A, B, N)) {
    errorDialog_.showError("keine Lösung!");
    return;
  }
  backSubstitute(A, B, X, N);

  for (std::int32_t r = 1; r <= N; ++r) {
    FeldX.setCell(1, r,
                  numberToText(roundToEightPlaces(X[static_cast<std::size_t>(r)]), separator));
  }
}

}  // namespace gauss
