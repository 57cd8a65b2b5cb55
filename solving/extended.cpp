#include "solving/extended.h"

#include <xmmintrin.h>

#include <cfenv>

namespace gauss {

void installFloatingPointEnvironment() {
  fpu_control_t controlWord = _FPU_EXTENDED | _FPU_RC_NEAREST | kAllMasked;
  fesetenv(FE_DFL_ENV);  // empties the x87 registers and clears all status flags
  _FPU_SETCW(controlWord);
  _mm_setcsr(kSseAllMasked);  // double arithmetic on x86-64 is SSE
  feclearexcept(FE_ALL_EXCEPT);
}

// fegetenv and fesetenv take about 140 ns together, nothing beside a solve.
ExtendedEnvironment::ExtendedEnvironment() {
  fegetenv(&saved_);
  installFloatingPointEnvironment();
}

ExtendedEnvironment::~ExtendedEnvironment() {
  fesetenv(&saved_);
}

void beginExtendedShare() {
  fpu_control_t controlWord = 0;
  _FPU_GETCW(controlWord);
  if ((controlWord & ~_FPU_RESERVED) !=
          ((_FPU_EXTENDED | _FPU_RC_NEAREST | kAllMasked) & ~_FPU_RESERVED) ||
      (_mm_getcsr() & ~0x3FU) != kSseAllMasked) {
    installFloatingPointEnvironment();
  } else if (std::fetestexcept(kArithmeticFault) != 0) {
    std::feclearexcept(kArithmeticFault);
  }
}

}  // namespace gauss
