// Expects a call to end with one of the solving layer's errors, carrying exactly its message:
//
//   expectGaussError<RangeError>([&] { core.RechneClick(nullptr); },
//                                "Fehler bei Bereichsprüfung");
//
// Returns the error, so that a test can check what else it carries; std::nullopt after a
// failure (no error, or another one).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "solving/arithmetic/errors.h"

namespace gauss::testing {

template <class E, class Call>
std::optional<E> expectGaussError(Call&& call, std::string_view message) {
  try {
    std::forward<Call>(call)();
  } catch (const E& error) {
    EXPECT_EQ(error.message(), message);
    // what() is a C string: the message up to its first NUL byte.
    EXPECT_EQ(std::string_view(error.what()), message.substr(0, message.find('\0')));
    return error;
  } catch (const GaussError& other) {
    ADD_FAILURE() << "another error: \"" << other.message() << "\", expected \"" << message << "\"";
    return std::nullopt;
  }
  ADD_FAILURE() << "no error, expected \"" << message << "\"";
  return std::nullopt;
}

}  // namespace gauss::testing
