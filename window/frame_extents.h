// The frame a window manager puts around a top-level window, asked for before the window is
// mapped, so that the window can be placed by its outer size without moving once it is shown.
// Under openbox, for the main window:
//
//   frameExtentsBeforeMapping(window, 250ms) -> QMargins(1, 20, 1, 1)   (left, top, right, bottom)
//   no window manager, or one that does not say -> std::nullopt
//   not on X11 (offscreen, Wayland)              -> std::nullopt
//
// It uses the window manager's _NET_REQUEST_FRAME_EXTENTS: the manager answers by setting
// _NET_FRAME_EXTENTS on the still unmapped window. The window's native window is created for
// the request (QWidget::winId()).
//
//   centreByFrame(window, QRect(0, 0, 1280, 1024), QMargins(1, 20, 1, 1))
//     -> a 799 x 341 window's client area at (240, 351), its 801 x 362 frame at (239, 331)
#pragma once

#include <QMargins>
#include <QRect>
#include <chrono>
#include <optional>

class QWidget;

namespace gauss {

std::optional<QMargins> frameExtentsBeforeMapping(QWidget& window,
                                                  std::chrono::milliseconds timeout);

// Moves top-level `window` so that its outer size, `frame` around the client area, is centred
// in `area` (its top-left corner no further up or left than the area's).
void centreByFrame(QWidget& window, const QRect& area, QMargins frame);

}  // namespace gauss
