// How far a solution of A x = b can be trusted: an estimate of the condition number of A in the
// 1-norm, kappa_1(A) = ||A||_1 * ||A^-1||_1, as LAPACK's dgecon makes it from the LU
// factorisation of dgetrf (Debian's LAPACK through LAPACKE). The estimate of ||A^-1||_1 is
// Higham's refinement of Hager's method: a lower bound of the true norm in exact arithmetic,
// seldom more than a small factor below it. It is worked out in double, which is enough for a
// figure whose order of magnitude is what counts.
//
//   A = [[2, 0], [0, 1]]                -> Estimated, norm1 2, estimate() 2
//   A = [[1, 2], [2, 4]]                -> Singular (dgetrf meets an exact zero pivot)
//   A with an entry of 1E400            -> OutOfRange (beyond the double range)
#pragma once

#include <cstdint>
#include <vector>

#include "solving/extended.h"

namespace gauss {

struct ConditionEstimate {
  enum class Kind {
    Estimated,   // estimate() is kappa_1 as estimated
    Singular,    // A is singular in double: the condition number is infinite as far as it shows
    OutOfRange,  // an entry or the norm lies beyond the double range: no estimate
  };
  Kind kind = Kind::OutOfRange;
  double norm1 = 0;       // ||A||_1
  double reciprocal = 0;  // dgecon's rcond, 1 / (||A||_1 * estimate of ||A^-1||_1)
  double estimate() const { return 1 / reciprocal; }
};

// `a` holds the n x n matrix row after row (entry [r][c] at r * n + c, from 0).
ConditionEstimate estimateCondition(const std::vector<Extended>& a, std::int32_t n);

}  // namespace gauss
