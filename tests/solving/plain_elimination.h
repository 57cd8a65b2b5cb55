// The column-by-column elimination that defines the solve command's results, kept as the
// reference the fast kernel is compared with. One column at a time, every entry's update a
// product and then a difference, the overflow test after every column.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

#include "solving/elimination.h"

namespace gauss::reference {

enum class PlainOutcome { Eliminated, NoPivot, Overflow };

// `exchanges`, when given, counts the row exchanges; `afterColumn`, when given, is called with
// the column's number once a column has passed the overflow test, to look at a and b then.
inline PlainOutcome plainEliminate(
    ExtendedMatrix& a, ExtendedArray& b, std::int32_t n, int* exchanges = nullptr,
    const std::function<void(std::size_t column)>& afterColumn = {}) {
  const auto size = static_cast<std::size_t>(n < 0 ? 0 : n);
  constexpr int fault = FE_OVERFLOW | FE_INVALID;
  std::feclearexcept(fault);
  for (std::size_t i = 1; i <= size; ++i) {
    std::size_t p = i;
    for (std::size_t j = i + 1; j <= size; ++j) {
      if (std::fabs(a[j][i]) > std::fabs(a[p][i])) {
        p = j;
      }
    }
    if (p > i) {
      for (std::size_t k = i; k <= size; ++k) {
        std::swap(a[i][k], a[p][k]);
      }
      std::swap(b[p], b[i]);
      if (exchanges != nullptr) {
        ++*exchanges;
      }
    }
    if (std::fabs(a[i][i]) < PivotThreshold) {
      return PlainOutcome::NoPivot;
    }
    const Extended f = 1.0L / a[i][i];
    for (std::size_t k = i + 1; k <= size; ++k) {
      a[i][k] = f * a[i][k];
    }
    b[i] = f * b[i];
    for (std::size_t l = i + 1; l <= size; ++l) {
      b[l] = b[l] - b[i] * a[l][i];
      for (std::size_t m = i + 1; m <= size; ++m) {
        a[l][m] = a[l][m] - a[l][i] * a[i][m];
      }
    }
    if (std::fetestexcept(fault) != 0) {
      std::feclearexcept(fault);
      return PlainOutcome::Overflow;
    }
    if (afterColumn) {
      afterColumn(i);
    }
  }
  return PlainOutcome::Eliminated;
}

}  // namespace gauss::reference
