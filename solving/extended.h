// The number format every computation of the solve command uses, and the floating-point
// environment it is used in: the x87 80-bit extended real, rounded to nearest-even at its full
// 64-bit significand, with every exception masked so that faults are found from the sticky
// flags, never trapped.
//
//   installFloatingPointEnvironment();   // once per thread, before the first extended operation
//   { const ExtendedEnvironment scope;   // on a thread whose settings are not ours to change
//     ... extended arithmetic ...
//   }                                    // the caller's control words and flags are back
#pragma once

#include <fpu_control.h>

#include <cfenv>
#include <limits>

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
// Every result is defined by one order of separately rounded operations, and an overflow is
// found by testing for infinity and a NaN by a comparison: reassociation would change the
// printed digits, and the assumption that neither occurs would drop the tests.
#error "Gauss must not be built with -ffast-math or -ffinite-math-only"
#endif

namespace gauss {

// Checked on the significand, not on sizeof: on x86-64 the type occupies 16 bytes but carries
// 64 bits. GCC on x86-64 computes long double on the x87 unit, which has no fused multiply-add,
// so no contraction can merge a product into the following difference.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "Gauss needs the x87 80-bit extended format for long double");
static_assert(std::numeric_limits<double>::digits == 53);

// Every x87 exception masked: faults are detected from the results, never trapped.
inline constexpr fpu_control_t kAllMasked =
    _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM | _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
// MXCSR with every SSE exception masked, round to nearest, no flush-to-zero.
inline constexpr unsigned kSseAllMasked = 0x1F80;

// Loads the x87 control word for 64-bit significand precision and round-to-nearest-even, with
// every exception masked (faults are detected explicitly, never trapped), empties the register
// stack and clears the status flags; SSE (double arithmetic) likewise rounds to nearest with
// every exception masked. The program calls this first, before any window exists.
void installFloatingPointEnvironment();

// Installs the environment above for its lifetime and then gives the thread back the
// environment it found: control word, MXCSR and status flags as they were, whatever was raised
// in between. For code that may be called from a thread set up otherwise (a 53-bit control
// word would change every entry of a solution).
class ExtendedEnvironment {
 public:
  ExtendedEnvironment();
  ~ExtendedEnvironment();
  ExtendedEnvironment(const ExtendedEnvironment&) = delete;
  ExtendedEnvironment& operator=(const ExtendedEnvironment&) = delete;

 private:
  std::fenv_t saved_{};
};

}  // namespace gauss
