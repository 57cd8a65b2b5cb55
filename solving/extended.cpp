#include "solving/extended.h"

#include <xmmintrin.h>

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

}  // namespace gauss
