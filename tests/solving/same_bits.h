// Extended reals compared where every bit counts, with both values in hex-float form when
// they differ.
//
//   EXPECT_TRUE(sameBits(textToNumber("0,1", ','), 0xc.ccccccccccccccdp-7L));
//   EXPECT_FALSE(sameBits(-0.0L, 0.0L));
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace gauss::testing {

// Equal values with equal signs: tells 0 from -0 and compares every significand bit.
inline ::testing::AssertionResult sameBits(long double actual, long double expected) {
  if (actual == expected && std::signbit(actual) == std::signbit(expected)) {
    return ::testing::AssertionSuccess();
  }
  char a[64];
  char e[64];
  std::snprintf(a, sizeof a, "%La", actual);
  std::snprintf(e, sizeof e, "%La", expected);
  return ::testing::AssertionFailure() << "got " << a << ", expected " << e;
}

}  // namespace gauss::testing
