// The modal dialog in which the solve command shows "keine Lösung!". The logic only calls it;
// the window implements it with a Qt dialog (window/base/qt_error_dialog.h), tests and benchmarks
// with one that records or drops the message.
//
//   dialog.showError("keine Lösung!");   // returns when the user has closed the dialog
#pragma once

#include <string_view>

namespace gauss {

class ErrorDialog {
 public:
  virtual ~ErrorDialog() = default;
  virtual void showError(std::string_view message) = 0;
};

}  // namespace gauss
