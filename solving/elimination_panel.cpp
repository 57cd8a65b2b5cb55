#include "solving/elimination_panel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "solving/elimination.h"
#include "solving/panel_kernel.h"

// Within the panel the blocked order runs once more, on sub-panels of PanelWidth columns, with
// the panel's own columns in the roles of the blocks:
//
//               sub      subEnd        width
//            +--------+------------------+
//   pivot    |  S11   |       S12        |   the sub-panel's pivot rows
//            +--------+------------------+
//   below    |  S21   |       S22        |   the panel's rows below them
//            +--------+------------------+
//
//   factorSubPanel               [S11; S21]: column by column, left-looking (below)
//   updatePanelRightOfSubPanel   S12's pivot rows finished and normalised, then
//                                S22 -= S21 * S12 through the register kernel
//
// and the next sub-panel is S22's first PanelWidth columns. Every entry receives the updates
// of the columns before it in ascending column order, as in the plain order.

namespace gauss {

namespace {

// The pivot search of a column: the row, counted in the panel, of the largest magnitude. It
// stays in a register; fabs is exact, so comparing with it is comparing with the entry of
// that row. Strict: among equal magnitudes the upper row stays the pivot row.
struct PivotSearch {
  std::size_t row = 0;
  Extended largest = 0;
  void consider(std::size_t r, Extended entry) {
    const Extended magnitude = std::fabs(entry);
    if (magnitude > largest) {
      largest = magnitude;
      row = r;
    }
  }
};

// Entry m of the panel's pivot row r: the updates of the sub-panel's pivot rows above it, in
// ascending column order, then normalised, as the plain order gives it at column r; returns
// the entry written.
template <class Row>
Extended finishPivotEntry(const Row& row, std::size_t sub, std::size_t r, std::size_t m,
                          Extended reciprocal) {
  Extended* const pivotRow = row(r);
  Extended x = pivotRow[m];
  for (std::size_t j = sub; j < r; ++j) {
    x = x - pivotRow[j] * row(j)[m];
  }
  x = reciprocal * x;
  pivotRow[m] = x;
  return x;
}

template <std::size_t Count, class Row>
PivotSearch updateColumn(const Row& row, std::size_t rows, std::size_t sub, std::size_t from,
                         std::size_t m) {
  Extended pivot[Count + 1];
  for (std::size_t j = 0; j < Count; ++j) {
    pivot[j] = row(sub + j)[m];
  }
  PivotSearch search{from, 0};
  for (std::size_t l = from; l < rows; ++l) {
    Extended* const entries = row(l);
    Extended x = entries[m];
    if constexpr (Count > 0) {
#pragma GCC unroll 8
      for (std::size_t j = 0; j < Count; ++j) {
        x = x - entries[sub + j] * pivot[j];
      }
      entries[m] = x;
    }
    if (l == from) {
      search.largest = std::fabs(x);
    } else {
      search.consider(l, x);
    }
  }
  return search;
}

// Column m of the rows from `from` on receives the updates of the sub-panel's columns
// sub..from-1, with those pivot rows' entries of column m held in registers; returns the pivot
// search among the entries just written (column `from`'s search when m == from).
template <class Row, std::size_t... K>
PivotSearch updateColumn(const Row& row, std::size_t rows, std::size_t sub, std::size_t from,
                         std::size_t m, std::index_sequence<K...> /*counts*/) {
  PivotSearch search;
  ((from - sub == K ? void(search = updateColumn<K>(row, rows, sub, from, m)) : void()), ...);
  return search;
}

}  // namespace

// The panel is copied into a block of its own, width entries per row, so that the pivot
// searches and updates run through contiguous memory instead of touching one cache line in
// every row of the matrix for every column. The same exchanges of the columns right of the
// panel and of b are recorded and made later in the step, before those columns are read;
// nothing in between reads them.
std::size_t PanelFactorisation::factor(ExtendedMatrix& a, std::size_t n, std::size_t first,
                                       std::size_t width, PanelPivots& pivots) {
  const std::size_t rows = n + 1 - first;
  const Rows row{panel_.data(), width};
  for (std::size_t r = 0; r < rows; ++r) {
    std::copy_n(a[first + r] + first, width, row(r));
  }
  pivots.count = 0;
  std::size_t factored = 0;
  for (std::size_t sub = 0; sub < width && factored == sub; sub += PanelWidth) {
    const std::size_t subEnd = std::min(sub + PanelWidth, width);
    factored = factorSubPanel(row, rows, sub, subEnd, pivots);
    updatePanelRightOfSubPanel(row, rows, sub, factored, subEnd, pivots);
  }
  for (std::size_t r = 0; r < rows; ++r) {
    std::copy_n(row(r), width, a[first + r] + first);
  }
  return factored;
}

// [S11; S21]: the plain algorithm on panel columns sub..subEnd-1 alone; returns the columns
// factored up to the first failing pivot (as an offset in the panel). Column by column, as the
// plain order takes them, but a column's entries receive the updates of the sub-panel's
// columns before it only when the column is reached: an entry is loaded and stored once per
// column instead of once per update, with the pivot rows' entries of the column in registers.
// Every entry still receives the same updates in ascending column order before anything reads
// it; at a failing pivot the columns right of it receive theirs too, as the plain order has
// given them then.
std::size_t PanelFactorisation::factorSubPanel(Rows row, std::size_t rows, std::size_t sub,
                                               std::size_t subEnd, PanelPivots& pivots) {
  for (std::size_t i = sub; i < subEnd; ++i) {
    const std::size_t p =
        updateColumn(row, rows, sub, i, i, std::make_index_sequence<PanelWidth>{}).row;
    Extended* const pivotRow = row(i);
    pivots.exchanges[pivots.count++] = p;
    if (p > i) {
      swapEntries(pivotRow, row(p), row.width);
    }
    if (std::fabs(pivotRow[i]) < PivotThreshold) {
      for (std::size_t m = i + 1; m < subEnd; ++m) {
        updateColumn(row, rows, sub, i, m, std::make_index_sequence<PanelWidth>{});
      }
      return i;
    }
    const Extended f = 1.0L / pivotRow[i];
    pivots.reciprocals[i] = f;
    for (std::size_t k = i + 1; k < subEnd; ++k) {
      finishPivotEntry(row, sub, i, k, f);
    }
  }
  return subEnd;
}

// S12 and S22: the updates of the sub-panel's factored columns sub..factored-1 to the panel's
// columns from subEnd on: its pivot rows first, each after the pivot rows above it and then
// normalised, then the rows below, each entry through the register kernel in ascending column
// order.
void PanelFactorisation::updatePanelRightOfSubPanel(Rows row, std::size_t rows, std::size_t sub,
                                                    std::size_t factored, std::size_t subEnd,
                                                    const PanelPivots& pivots) {
  const std::size_t count = row.width - subEnd;
  const std::size_t w = factored - sub;
  if (count == 0 || w == 0) {
    return;
  }
  bool exact = true;
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t m = subEnd + c;
    for (std::size_t r = sub; r < factored; ++r) {
      const Extended x = finishPivotEntry(row, sub, r, m, pivots.reciprocals[r]);
      subPacked_[w * c + (r - sub)] = x;
      exact = splitExactly(x, &subSplit_[2 * (w * c + (r - sub))]) && exact;
    }
  }
  const double* const split = exact ? subSplit_.data() : nullptr;
  for (std::size_t l = factored; l < rows; ++l) {
    Extended* const lower = row(l);
    applyPanelOfWidth(w, lower + subEnd, subPacked_.data(), split, count, lower + sub,
                      std::make_index_sequence<PanelWidth>{});
  }
}

}  // namespace gauss
