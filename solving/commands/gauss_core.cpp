#include "solving/commands/gauss_core.h"

#include "solving/arithmetic/errors.h"

namespace gauss {

GaussCore::GaussCore(ErrorDialog& errorDialog) : errorDialog_(errorDialog) {
  // Connected only now that the selector holds its initial "5": building the core runs no
  // dimension routine, FormCreate does.
  SpinEditN.setChangeHandler([this] { SpinEditNChange(&SpinEditN); });
}

std::int32_t GaussCore::nPlusOne() const {
  std::int32_t count = 0;
  if (__builtin_add_overflow(N, 1, &count)) {
    throw IntegerOverflowError();
  }
  return count;
}

}  // namespace gauss
