// The trailing update's inner loop: one row's entries receive the updates of a sub-panel of W
// pivot rows, each "product, then difference" rounded in extended precision, in ascending
// column order per entry. Shared by the elimination and the benchmarks that measure what a
// core gives for it.
//
//   Extended row[2] = {1, 2};               // one row's trailing entries, 2 columns
//   const Extended pivot[4] = {4, 8, 2, 4}; // W = 2 pivot-row entries per column
//   const Extended m[2] = {0.5L, 0.25L};    // the row's multipliers
//   applyPanel<2>(row, pivot, 2, m);        // row = {(1 - 0.5*4) - 0.25*8, (2 - 1) - 1} = {-3, 0}
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>

#include "solving/arithmetic/extended.h"

namespace gauss {

// Six multipliers, the entry and one product (or pivot-row entry) fill the x87 register
// stack's eight registers.
constexpr std::size_t PanelWidth = 6;

// a[row][col..] -= the panel's updates, for `count` entries from `col` on. `packed` holds the
// panel's pivot-row entries for those columns, W per column; `multipliers` the row's own
// a[row][first..first+W-1].
//
// The entry stays in an x87 register for its W updates and the W multipliers stay on the
// register stack for the whole row, so an update costs one load of the pivot-row entry, one
// fmul and one fsub, instead of three loads and a store.
template <std::size_t W>
inline void applyPanel(Extended* __restrict entries, const Extended* __restrict packed,
                       std::size_t count, const Extended* __restrict multipliers) {
  Extended m[W];
  for (std::size_t j = 0; j < W; ++j) {
    m[j] = multipliers[j];
  }
  for (std::size_t k = 0; k < count; ++k) {
    const Extended* const p = packed + W * k;
    Extended x = entries[k];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < W; ++j) {
      x = x - m[j] * p[j];
    }
    entries[k] = x;
  }
}

// The same with each pivot-row entry given as two doubles whose sum is exactly that entry.
// An 80-bit load (fldt) is a slow microcoded instruction; "fldl; faddl" rebuilds the same
// extended value in the register from two fast 64-bit loads, and the product and difference
// that follow are the same operations on the same values. GCC 12 at -O2 compiles the loop, for
// W = 6, to one fldt of the entry, six "fldl; faddl; fmul %st(k); fsubrp" and one fstpt, with
// the multipliers loaded onto the register stack once before the loop (checked in the
// generated code; nothing is spilled). It runs at about twice the speed of applyPanel.
template <std::size_t W>
inline void applyPanelSplit(Extended* __restrict entries, const double* __restrict packed,
                            std::size_t count, const Extended* __restrict multipliers) {
  Extended m[W];
  for (std::size_t j = 0; j < W; ++j) {
    m[j] = multipliers[j];
  }
  for (std::size_t k = 0; k < count; ++k) {
    const double* const p = packed + 2 * W * k;
    Extended x = entries[k];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < W; ++j) {
      const Extended pivotEntry =
          static_cast<Extended>(p[2 * j]) + static_cast<Extended>(p[2 * j + 1]);
      x = x - m[j] * pivotEntry;
    }
    entries[k] = x;
  }
}

// Splits v into two doubles whose sum, formed in extended precision, has exactly v's bits;
// false where that is impossible (beyond the double range, below its normal range, an
// infinity or a NaN). Raises no overflow: nothing beyond the double range is narrowed.
inline bool splitExactly(Extended v, double* pair) {
  if (!(std::fabs(v) <= static_cast<Extended>(DBL_MAX))) {
    return false;
  }
  // Each half goes to its place as soon as it is known and is read back from there, which
  // keeps GCC from gathering the two into one 16-byte store through the stack, a load that
  // waits for two stores still in flight.
  pair[0] = static_cast<double>(v);
  const Extended rest = v - static_cast<Extended>(pair[0]);
  // A zero keeps its sign only when both halves carry it.
  pair[1] = rest != 0.0L ? static_cast<double>(rest) : (pair[0] == 0.0 ? pair[0] : 0.0);
  // Equal values have equal bits here: both are finite, and a zero sum carries v's sign.
  return static_cast<Extended>(pair[0]) + static_cast<Extended>(pair[1]) == v;
}

template <std::size_t... W>
inline void applyPanelOfWidth(std::size_t width, Extended* entries, const Extended* packed,
                              const double* split, std::size_t count, const Extended* multipliers,
                              std::index_sequence<W...> /*widths*/) {
  // One instance per width 1..PanelWidth; a narrower panel occurs only at the end of the
  // matrix or before a failing pivot.
  if (split != nullptr) {
    ((width == W + 1 ? applyPanelSplit<W + 1>(entries, split, count, multipliers) : void()), ...);
  } else {
    ((width == W + 1 ? applyPanel<W + 1>(entries, packed, count, multipliers) : void()), ...);
  }
}

}  // namespace gauss
