// The pictures the window draws itself: the 16 x 16 calculator on the solve button and the
// program's icon (a pocket computer), from the installed icon theme's drawing.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace gauss {

// Light grey calculator body in a black outline, black display with two cyan dots, four rows of
// small black keys, the right key of the bottom row a wider red one; transparent surroundings.
QPixmap calculatorPicture();

// The program's icon at 16, 22, 32, 48, 64 and 128 px, from the resources ":/icons/gauss-<n>.png"
// rendered at build time from the scalable drawing; empty when they are not built in.
QIcon applicationIcon();

}  // namespace gauss
