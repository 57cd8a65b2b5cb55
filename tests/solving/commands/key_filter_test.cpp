// FeldAKeyPress, the filter every character typed into FeldA passes.
#include <gtest/gtest.h>

#include <string>

#include "solving/commands/gauss_core.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace gauss {
namespace {

using testing::FailingDialog;

// The full stop becomes the desktop's separator: a comma on a comma desktop, itself on a
// full-stop desktop. Every other character, the comma and look-alikes of the full stop
// included, passes unchanged.
TEST(KeyFilter, TheFullStopBecomesTheDesktopSeparator) {
  struct Row {
    const char* name;
    char32_t key;
    char32_t onComma;
    char32_t onFullStop;
  };
  const Row rows[] = {
      {".", U'.', U',', U'.'},
      {",", U',', U',', U','},
      {"5", U'5', U'5', U'5'},
      {"-", U'-', U'-', U'-'},
      {"e", U'e', U'e', U'e'},
      {"space", U' ', U' ', U' '},
      {"Backspace", U'\b', U'\b', U'\b'},
      {"ä", U'ä', U'ä', U'ä'},
      {"fullwidth .", U'\uFF0E', U'\uFF0E', U'\uFF0E'},
      {"one dot leader", U'\u2024', U'\u2024', U'\u2024'},
  };
  for (const char separator : {',', '.'}) {
    FailingDialog dialog;
    GaussCore core(dialog);
    core.decimalSeparator().set(separator);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + " with separator " + separator);
      char32_t key = row.key;
      core.FeldAKeyPress(nullptr, key);
      EXPECT_EQ(key, separator == ',' ? row.onComma : row.onFullStop);
    }
  }
}

// The fault the filter once had: on a full-stop desktop it turned the typed "2.5" into "2,5",
// which the solve command refuses there. Typed through the filter, the decimal must solve on
// either desktop: 2.5 * x = 5 gives x = 2.
TEST(KeyFilter, ATypedDecimalSolvesOnEitherDesktop) {
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(std::string("separator ") + separator);
    FailingDialog dialog;
    GaussCore core(dialog);
    core.decimalSeparator().set(separator);
    core.FormCreate(nullptr);
    core.SpinEditN.setText("1");
    std::string typed;
    for (char32_t key : {U'2', U'.', U'5'}) {
      core.FeldAKeyPress(nullptr, key);
      typed += static_cast<char>(key);
    }
    EXPECT_EQ(typed, std::string("2") + separator + "5");
    core.FeldA.setCell(1, 1, typed);
    core.FeldB.setCell(1, 1, "5");
    core.RechneClick(nullptr);
    EXPECT_EQ(core.FeldX.cell(1, 1), "2");
  }
}

}  // namespace
}  // namespace gauss
