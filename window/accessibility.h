// What assistive technology (AT-SPI through Qt's accessibility) sees of the program's own
// widgets, where Qt's plain interfaces would say too little or the wrong thing:
//
//   the main window TGauss     -> a frame (Qt would announce a plain QWidget as a filler)
//   the error dialog's window  -> an alert, read out as it appears, like a message box
//   the selector SpinEdit      -> a spin box with a value: currentValue() 5, 1..10, step 1;
//                                 setCurrentValue(15) sets "10" as the arrow buttons would
//   a StringGrid               -> a table of its body cells (window/grid_accessible.h)
#pragma once

namespace gauss {

// Installs the factory that gives those widgets their interfaces; idempotent. Called before
// the first of them exists, or Qt caches its plain interface for good.
void installAccessibilityFactory();

}  // namespace gauss
