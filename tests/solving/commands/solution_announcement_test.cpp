// What is spoken after a solve: the rows of FeldX for a small system, a summary for a large one.
// Expected texts are written out by hand from the rule.
#include "solving/commands/solution_announcement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gauss {
namespace {

struct Case {
  const char* name;
  std::int32_t n;
  std::vector<std::string> solution;  // FeldX [1, 1..]
  std::string expected;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class SolutionAnnouncement : public testing::TestWithParam<Case> {};

TEST_P(SolutionAnnouncement, ReadsFeldXAsShown) {
  const Case& c = GetParam();
  TextTable feldX(2, 11, "X");
  feldX.writeRowLabels(c.n < 11 ? c.n : 10);
  for (std::size_t i = 0; i < c.solution.size(); ++i) {
    feldX.setCell(1, static_cast<std::int32_t>(i + 1), c.solution[i]);
  }
  EXPECT_EQ(solutionAnnouncement(feldX, c.n), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SolutionAnnouncement,
    testing::Values(Case{"Example", 3, {"3", "-2", "1"}, "X1 3, X2 -2, X3 1"},
                    Case{"OneEquation", 1, {"0,5"}, "X1 0,5"},
                    // The texts as shown, rounded and with the desktop's separator, not recomputed.
                    Case{"Fractions", 2, {"0,33333333", "-0,125"}, "X1 0,33333333, X2 -0,125"},
                    Case{"TenRowsStillRead",
                         10,
                         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
                         "X1 1, X2 2, X3 3, X4 4, X5 5, X6 6, X7 7, X8 8, X9 9, X10 10"},
                    // Rows beyond the current N keep older texts: they are not read.
                    Case{"RowsBeyondNNotRead", 2, {"1", "2", "99"}, "X1 1, X2 2"},
                    Case{"ElevenSummarised", 11, {}, "Lösung für 11 Gleichungen berechnet"},
                    Case{"LargeSystem", 2000, {}, "Lösung für 2000 Gleichungen berechnet"},
                    Case{"NoEquations", 0, {}, ""}),
    caseName);

}  // namespace
}  // namespace gauss
