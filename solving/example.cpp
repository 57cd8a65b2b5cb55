#include "solving/gauss_core.h"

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

// A full stop becomes the desktop's decimal separator, so that a decimal typed with the keypad's
// full stop reads on every desktop: a comma on a German one, unchanged where the separator is
// the full stop itself. Always turning it into a comma would make every decimal typed on a
// full-stop desktop ("2.5" -> "2,5") fail to convert.
void GaussCore::FeldAKeyPress(Sender /*sender*/, char32_t& key) {
  if (key == U'.') {
    key = static_cast<unsigned char>(separator_.get());
  }
}

}  // namespace gauss
