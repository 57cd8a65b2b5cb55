// An error dialog for benchmarks: messages are dropped, so that a run which shows one costs what
// the logic costs and no more.
//
//   gauss::bench::SilentDialog dialog;
//   gauss::GaussCore core(dialog);   // core.RechneClick(nullptr) on a singular system: no output
#pragma once

#include <string_view>

#include "solving/error_dialog.h"

namespace gauss::bench {

struct SilentDialog : ErrorDialog {
  void showError(std::string_view /*message*/) override {}
};

}  // namespace gauss::bench
