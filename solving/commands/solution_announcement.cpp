#include "solving/commands/solution_announcement.h"

namespace gauss {

std::string solutionAnnouncement(const TextTable& FeldX, std::int32_t n) {
  if (n < 1) {
    return {};
  }
  if (n > SpokenSolutionRows) {
    return "Lösung für " + std::to_string(n) + " Gleichungen berechnet";
  }
  std::string text;
  for (std::int32_t k = 1; k <= n; ++k) {
    if (k > 1) {
      text += ", ";
    }
    // The texts as they stand in the table, so that what is heard is what is shown.
    text += FeldX.cell(0, k);
    text += ' ';
    text += FeldX.cell(1, k);
  }
  return text;
}

}  // namespace gauss
