// The system the solve benchmarks type into the tables: diagonally dominant with short decimal
// entries ("-0,35", "0,75", the diagonal "2000,5" for N = 1000), so that every solve runs
// through every column without an error and every conversion does real work.
#pragma once

#include <cstdint>
#include <string>

#include "solving/commands/gauss_core.h"

namespace gauss::bench {

// Sets N through the selector and writes FeldA [1..n, 1..n] and FeldB [1, 1..n], with the comma
// as the decimal separator.
inline void fillDominantSystem(GaussCore& core, std::int32_t n) {
  core.SpinEditN.setText(std::to_string(n));
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      const int digit = (r * 7 + c * 3) % 10;
      const std::string text = r == c
                                   ? std::to_string(2 * n) + ",5"
                                   : (digit % 2 == 0 ? "-0," : "0,") + std::to_string(digit) + "5";
      core.FeldA.setCell(c, r, text);
    }
    core.FeldB.setCell(1, r, std::to_string(r % 13) + ",25");
  }
}

}  // namespace gauss::bench
