#include "solving/commands/gauss_core.h"

namespace gauss {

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
