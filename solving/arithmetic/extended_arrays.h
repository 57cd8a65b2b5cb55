// The working arrays of the solve command: dynamic arrays of 80-bit extended reals, addressed
// from 0 and used from index 1, so that indices equal the row and column numbers of the tables.
//
//   ExtendedMatrix a;  a.resize(4);  a[3][2] = 1.5L;   // row 3, column 2 of a 3 x 3 system
#pragma once

#include <cstddef>
#include <memory>

#include "solving/arithmetic/extended.h"

namespace gauss {

// A dynamic array of extended reals that is sized before it is filled: sizing does not touch
// the memory, so a solve that stops at its first unreadable cell costs no page faults.
class ExtendedArray {
 public:
  void resize(std::size_t count);
  std::size_t size() const { return size_; }
  Extended& operator[](std::size_t i) { return data_[i]; }
  const Extended& operator[](std::size_t i) const { return data_[i]; }
  Extended* data() { return data_.get(); }
  const Extended* data() const { return data_.get(); }

 private:
  std::unique_ptr<Extended[]> data_;
  std::size_t size_ = 0;
};

// (N+1) x (N+1) extended reals, addressed [row][column], in one block, row after row.
class ExtendedMatrix {
 public:
  void resize(std::size_t order);
  std::size_t order() const { return order_; }
  Extended* operator[](std::size_t row) { return entries_.data() + row * order_; }
  const Extended* operator[](std::size_t row) const { return entries_.data() + row * order_; }

 private:
  ExtendedArray entries_;
  std::size_t order_ = 0;
};

}  // namespace gauss
