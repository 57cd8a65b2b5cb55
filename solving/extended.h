// The number format every computation of the solve command uses, and the floating-point
// environment it is used in: the x87 80-bit extended real, rounded to nearest-even at its full
// 64-bit significand, with every exception masked so that faults are found from the sticky
// flags, never trapped. The one place that reads or writes the control words and flags.
//
//   installFloatingPointEnvironment();   // once per thread, before the first extended operation
//   { const ExtendedEnvironment scope;   // on a thread whose settings are not ours to change
//     ... extended arithmetic ...
//   }                                    // the caller's control words and flags are back
//   beginExtendedShare();                // a team's thread, before its share of one result
//   { const MaskedFloatingPoint masked;  // one conversion: nothing traps, flags put back
//   }
#pragma once

#include <fpu_control.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cstdint>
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

// The flags that mean an arithmetic fault: every value read from text is finite and every
// divisor at least the pivot threshold, so an overflow is the only way an infinity (and, from
// it, an invalid operation) can arise.
inline constexpr int kArithmeticFault = FE_OVERFLOW | FE_INVALID;

// The fault flags this thread holds (x87 and SSE), 0 when none.
inline int raisedArithmeticFaults() {
  return std::fetestexcept(kArithmeticFault);
}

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

// For a thread that computes a share of one result, before each share: installs the
// environment when the thread lacks it (a team's helpers are made under it and keep it), else
// clears the fault flags that earlier work left (a team that serves several loops), so that
// whatever fault flags the thread holds after its share the share raised. A look at the two
// control words and the flags when nothing is to change, not the 200 ns of an installation.
void beginExtendedShare();

// Every exception masked for its lifetime, then the caller's control words and status flags
// as they were, also when it is left by an exception; the precision and rounding are the
// caller's. For one conversion of a number text: feholdexcept/fesetenv would do this at about
// 140 ns a call (fnstenv and fldenv are slow), several times the conversion itself; so the
// control word, MXCSR and x87 flags are saved with the cheap instructions, and the environment
// is only written back when something actually changed.
class MaskedFloatingPoint {
 public:
  MaskedFloatingPoint() {
    _FPU_GETCW(controlWord_);
    __asm__ __volatile__("fnstsw %0" : "=m"(statusWord_));
    mxcsr_ = _mm_getcsr();
    if ((controlWord_ & kAllMasked) != kAllMasked) {
      fpu_control_t masked = controlWord_ | kAllMasked;
      _FPU_SETCW(masked);
    }
    if ((mxcsr_ & kSseAllMasked) != kSseAllMasked) {
      _mm_setcsr(mxcsr_ | kSseAllMasked);
    }
  }
  ~MaskedFloatingPoint() {
    std::uint16_t statusWord = 0;
    __asm__ __volatile__("fnstsw %0" : "=m"(statusWord));
    if ((statusWord & kFlags) != (statusWord_ & kFlags)) {
      if ((statusWord_ & kFlags) == 0) {
        __asm__ __volatile__("fnclex");
      } else {
        fenv_t env;
        __asm__ __volatile__("fnstenv %0" : "=m"(env));
        env.__status_word =
            static_cast<unsigned short>((env.__status_word & ~kFlags) | (statusWord_ & kFlags));
        __asm__ __volatile__("fldenv %0" : : "m"(env));
      }
    }
    fpu_control_t controlWord = 0;
    _FPU_GETCW(controlWord);
    if (controlWord != controlWord_) {
      _FPU_SETCW(controlWord_);
    }
    if (_mm_getcsr() != mxcsr_) {
      _mm_setcsr(mxcsr_);
    }
  }
  MaskedFloatingPoint(const MaskedFloatingPoint&) = delete;
  MaskedFloatingPoint& operator=(const MaskedFloatingPoint&) = delete;

 private:
  static constexpr std::uint16_t kFlags = 0x7F;  // the six exception flags and stack fault

  fpu_control_t controlWord_ = 0;
  std::uint16_t statusWord_ = 0;
  unsigned mxcsr_ = 0;
};

}  // namespace gauss
