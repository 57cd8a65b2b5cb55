#include "solving/commands/gauss_core.h"

namespace gauss {

void GaussCore::BeispielClick(Sender /*sender*/) {
  // Runs the dimension routine unless the selector already shows "3", so the tables have their
  // three-equation size before the cells are written.
  SpinEditN.setValue(3);

  FeldA.setCell(1, 1, "1");
  FeldA.setCell(2, 1, "2");
  FeldA.setCell(3, 1, "5");
  FeldA.setCell(1, 2, "3");
  FeldA.setCell(2, 2, "1");
  FeldA.setCell(3, 2, "4");
  FeldA.setCell(1, 3, "-2");
  FeldA.setCell(2, 3, "5");
  FeldA.setCell(3, 3, "9");

  FeldB.setCell(1, 1, "4");
  FeldB.setCell(1, 2, "11");
  FeldB.setCell(1, 3, "-7");

  SpinEditNChange(this);
}

}  // namespace gauss
