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
#pragma once

#include <QMargins>
#include <chrono>
#include <optional>

class QWidget;

namespace gauss {

std::optional<QMargins> frameExtentsBeforeMapping(QWidget& window,
                                                  std::chrono::milliseconds timeout);

}  // namespace gauss
