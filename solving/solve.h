// The solve command's arithmetic: Gaussian elimination with row-wise partial pivoting and back
// substitution, in 80-bit extended precision, in one fixed order of operations (every product
// and difference a separate rounded extended operation). RechneClick (GaussCore) reads the
// tables into A and B, calls eliminate() and backSubstitute(), and writes X.
//
//   A = [[1, 2, 5], [3, 1, 4], [-2, 5, 9]], b = [4, 11, -7]  ->  x = (3, -2, 1)
#pragma once

#include <cstdint>

#include "solving/gauss_core.h"

namespace gauss {

// The extended value nearest 1e-10. A pivot of smaller magnitude means "keine Lösung!".
extern const Extended PivotThreshold;

// Forward elimination over rows and columns 1..n of a and b (index 0 unused). For each column:
// pivot row by strict |.| comparison (the upper row wins ties), exchange of columns i..n and of
// b, the threshold test, f := 1 / a[i][i], normalisation by multiplying, then for each lower row
// first b[l] -= b[i] * a[l][i], then a[l][m] -= a[l][i] * a[i][m]. Returns false, with a and b
// partly transformed, when a pivot is below PivotThreshold. Throws OverflowError when an
// operation overflows the extended range.
bool eliminate(ExtendedMatrix& a, ExtendedArray& b, std::int32_t n);

// x[i] := b[i] - sum over j > i of a[i][j] * x[j], for i = n down to 1, j ascending.
// Throws OverflowError when an operation overflows.
void backSubstitute(const ExtendedMatrix& a, const ExtendedArray& b, ExtendedArray& x,
                    std::int32_t n);

// The bytes the arrays A (n+1)^2, X and B (n+1 each) need, for n >= -1.
std::uint64_t arrayBytes(std::int64_t n);

// The machine's physical memory in bytes.
std::uint64_t physicalMemoryBytes();

}  // namespace gauss
