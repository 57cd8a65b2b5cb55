// Cell contents the core tests start from, so that a run that moves, keeps or erases a text
// can be told by the text itself.
//
//   fillFive(core);   // FeldA [3, 2] = "a32", FeldB [1, 4] = "b4", FeldX [1, 5] = "x5"
#pragma once

#include <cstdint>
#include <string>

#include "solving/commands/gauss_core.h"

namespace gauss::testing {

// Distinct texts in every body cell of the three tables for five equations.
inline void fillFive(GaussCore& core) {
  for (std::int32_t r = 1; r <= 5; ++r) {
    for (std::int32_t c = 1; c <= 5; ++c) {
      core.FeldA.setCell(c, r, "a" + std::to_string(c) + std::to_string(r));
    }
    core.FeldB.setCell(1, r, "b" + std::to_string(r));
    core.FeldX.setCell(1, r, "x" + std::to_string(r));
  }
}

}  // namespace gauss::testing
