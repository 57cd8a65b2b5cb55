// Stand-ins for the error dialog in which the solve command shows "keine Lösung!", for tests,
// fuzz targets and benchmarks, which open no window:
//
//   FailingDialog dialog;    GaussCore core(dialog);   // a dialog fails the test
//   SilentDialog dialog;     GaussCore core(dialog);   // messages are dropped
//   RecordingDialog dialog;  GaussCore core(dialog);   core.RechneClick(nullptr);
//   dialog.messages -> {"keine Lösung!"}                // on a singular system
//
// None of them needs a test framework, so Qt Test suites, GoogleTest suites, fuzz targets and
// benchmarks share them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "solving/commands/error_dialog.h"

namespace gauss::testing {

// For tests in which the dialog must not appear. The error ends the handler and, uncaught, the
// test case with the message, under either framework; nothing of the solving layer catches it,
// since it is no GaussError. Only outside dispatch(), which would show it like any error.
struct FailingDialog : ErrorDialog {
  void showError(std::string_view message) override {
    throw std::logic_error("unexpected error dialog: " + std::string(message));
  }
};

// For runs that may show the dialog and do not look at it: a benchmark's costs are then the
// logic's alone, and a fuzz target goes on with the next input.
struct SilentDialog : ErrorDialog {
  void showError(std::string_view /*message*/) override {}
};

// For tests that check what the command showed, in order.
struct RecordingDialog : ErrorDialog {
  void showError(std::string_view message) override { messages.emplace_back(message); }
  std::vector<std::string> messages;
};

}  // namespace gauss::testing
