/*
 * Narrows the matrix to double, takes its 1-norm, factorises the copy in place and derives the
 * reciprocal condition number from the factors. Every early return but the zero-pivot one leaves
 * the kind at its default, OutOfRange.
 */
#include "solving/condition_estimate.h"

#include <lapacke.h>

#include <cmath>
#include <limits>

namespace gauss {

ConditionEstimate estimateCondition(const std::vector<Extended>& a, std::int32_t n) {
  ConditionEstimate result;
  if (n <= 0) {
    return result;
  }
  const auto size = static_cast<std::size_t>(n);
  // LAPACK's own layout, column after column, so that LAPACKE copies nothing.
  std::vector<double> lu(size * size);
  constexpr Extended doubleMax = std::numeric_limits<double>::max();
  for (std::size_t r = 0; r < size; ++r) {
    for (std::size_t c = 0; c < size; ++c) {
      const Extended entry = a[r * size + c];
      // Compared before the cast, since narrowing a value outside double's range is undefined.
      if (std::fabs(entry) > doubleMax) {
        return result;
      }
      lu[c * size + r] = static_cast<double>(entry);
    }
  }
  // Must precede dgetrf, which overwrites lu with its factors, while dgecon needs the norm of A
  // itself.
  result.norm1 = LAPACKE_dlange(LAPACK_COL_MAJOR, '1', n, n, lu.data(), n);
  // Finite entries can still overflow as a column sum: 1E308 twice gives infinity.
  if (!std::isfinite(result.norm1)) {
    return result;
  }
  std::vector<lapack_int> pivots(size);
  const lapack_int factored = LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, lu.data(), n, pivots.data());
  // For [[1, 2], [2, 4]] the pivot row is (2, 4), leaving 2 - 0.5 * 4 = 0, so factored is 2.
  if (factored > 0) {
    result.kind = ConditionEstimate::Kind::Singular;
    return result;
  }
  double rcond = 0;
  if (factored < 0 ||
      LAPACKE_dgecon(LAPACK_COL_MAJOR, '1', n, lu.data(), n, result.norm1, &rcond) != 0) {
    return result;
  }
  result.reciprocal = rcond;
  // A zero norm (A = 0) or an estimate beyond the range leaves rcond 0: as singular.
  result.kind = rcond > 0 ? ConditionEstimate::Kind::Estimated : ConditionEstimate::Kind::Singular;
  return result;
}

}  // namespace gauss
