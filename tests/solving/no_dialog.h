// An error dialog for tests in which "keine Lösung!" must not appear: any call fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "solving/error_dialog.h"

namespace gauss::testing {

struct NoDialog : ErrorDialog {
  void showError(std::string_view message) override {
    ADD_FAILURE() << "unexpected dialog: " << message;
  }
};

}  // namespace gauss::testing
