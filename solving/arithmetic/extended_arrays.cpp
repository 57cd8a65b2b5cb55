#include "solving/arithmetic/extended_arrays.h"

namespace gauss {

// Left uninitialised on purpose: for a large N the solve command may stop at its first
// unreadable cell, and value-initialising would have touched every page first. The old block
// is freed before the new one is requested, so two large blocks never coexist.
void ExtendedArray::resize(std::size_t count) {
  if (count == size_ && data_) {
    return;
  }
  data_.reset();
  size_ = 0;
  data_.reset(new Extended[count]);
  size_ = count;
}

void ExtendedMatrix::resize(std::size_t order) {
  order_ = 0;
  entries_.resize(order * order);
  order_ = order;
}

}  // namespace gauss
