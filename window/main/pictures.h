// The pictures the window draws itself: the calculator on the solve button and the program's
// icon (a pocket computer), from the installed icon theme's drawing.
//
//   calculatorPicture().pixmap(QSize(16, 16), 1.0)  -> 16 x 16 px in 16 colours, one unit a pixel
//   calculatorPicture().pixmap(QSize(16, 16), 2.0)  -> 32 x 32 px drawn for that resolution:
//                                                      one-pixel outline and edges, no smoothing
#pragma once

#include <QIcon>

namespace gauss {

// Light grey calculator body in a black outline, lit from the top left (white edge) with a grey
// shadow edge, a black display with two cyan dots, four rows of small black keys, the right key
// of the bottom row a wider red one; transparent surroundings. 16 x 16 logical pixels, drawn
// for the device pixel ratio it is asked at, so that its edges stay sharp on any screen. In
// QIcon::Disabled mode it is the embossed look of a disabled button.
QIcon calculatorPicture();

// The program's icon at 16, 22, 32, 48, 64 and 128 px, from the resources ":/icons/gauss-<n>.png"
// rendered at build time from the scalable drawing; empty when they are not built in. A window
// on a screen of device pixel ratio 2 takes the 32 px picture for 16 logical pixels, never an
// enlarged 16 px one.
QIcon applicationIcon();

}  // namespace gauss
