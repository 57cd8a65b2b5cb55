// Step 1 of the blocked elimination (solving/elimination.cpp draws the blocks): the plain
// column-by-column order on one panel's columns alone, all rows from the panel's first down,
// on the calling thread. [A11; A21] becomes the pivots and the normalised pivot rows (A11) and
// the multipliers (A21); the exchanges and the reciprocals of the pivots are recorded for the
// columns right of the panel and for b, which the rest of the step exchanges and updates.
//
//   PanelFactorisation step1(n);
//   PanelPivots pivots;
//   step1.factor(a, n, 1, 24, pivots) -> 24, or the offset of the first failing pivot
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "solving/elimination_plan.h"
#include "solving/extended.h"
#include "solving/extended_arrays.h"

namespace gauss {

// Exchanges two runs of entries as raw 16-byte blocks, which moves the same bits: the x87
// unit's 80-bit loads and stores are slow microcoded instructions, and an exchange needs no
// arithmetic (the pivot rows' exchanges took 2.5 times as long through them).
inline void swapEntries(Extended* a, Extended* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char held[sizeof(Extended)];
    std::memcpy(held, a + i, sizeof held);
    std::memcpy(a + i, b + i, sizeof held);
    std::memcpy(b + i, held, sizeof held);
  }
}

class PanelFactorisation {
 public:
  // For systems of up to n equations.
  explicit PanelFactorisation(std::size_t n) : panel_((n + 1) * WidePanelWidth) {}

  // The bytes the constructor allocates for n equations.
  static std::size_t workspaceBytes(std::size_t n) {
    return (n + 1) * WidePanelWidth * sizeof(Extended);
  }

  // Step 1 on columns first..first+width-1 of a (width <= WidePanelWidth), rows first..n,
  // recorded in `pivots`. Returns the number of columns factored: width, or the offset of the
  // first column whose pivot failed; in that case every entry of the panel has received the
  // updates of the columns before it, as the plain order has when it meets the failing pivot.
  // Row exchanges move whole panel rows, so the multipliers of the panel's earlier columns
  // move with their row, where the plain order leaves them. Reads and writes nothing outside
  // the panel's columns.
  std::size_t factor(ExtendedMatrix& a, std::size_t n, std::size_t first, std::size_t width,
                     PanelPivots& pivots);

 private:
  // A row of the panel's copy, `width` entries.
  struct Rows {
    Extended* data;
    std::size_t width;
    Extended* operator()(std::size_t r) const { return data + r * width; }
  };

  std::size_t factorSubPanel(Rows row, std::size_t rows, std::size_t sub, std::size_t subEnd,
                             PanelPivots& pivots);
  void updatePanelRightOfSubPanel(Rows row, std::size_t rows, std::size_t sub, std::size_t factored,
                                  std::size_t subEnd, const PanelPivots& pivots);

  // The panel's copy, rows after rows.
  std::vector<Extended> panel_;
  // A sub-panel's pivot rows right of it within the panel, packed for the register kernel, as
  // extended values and split into double pairs.
  std::array<Extended, PanelWidth * WidePanelWidth> subPacked_{};
  std::array<double, 2 * PanelWidth * WidePanelWidth> subSplit_{};
};

}  // namespace gauss
