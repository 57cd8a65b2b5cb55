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
// the request, without native windows for its siblings. The answer is in the screen's device
// pixels: the manager knows nothing of Qt's scale factor, so at scale 2 openbox's 20-pixel title
// bar is 10 of the window's logical pixels.
//
//   centreByFrame(window, QRect(0, 0, 1280, 1024), QMarginsF(1, 20, 1, 1))
//     -> a 799 x 341 window's client area at (240, 351), its 801 x 362 frame at (239, 331)
//   centreByFrameBeforeMapping(window, QRect(0, 0, 1280, 800)) at scale 2 under openbox
//     -> frame QMarginsF(0.5, 10, 0.5, 0.5); the client area at (241, 234) logical, (482, 468)
//        on the screen: (481, 468) to the nearest place that whole logical pixels allow
#pragma once

#include <QMargins>
#include <QRect>
#include <chrono>
#include <optional>

class QWidget;

namespace gauss {

std::optional<QMargins> frameExtentsBeforeMapping(QWidget& window,
                                                  std::chrono::milliseconds timeout);

// Moves top-level `window` so that its outer size, `frame` (logical pixels) around the client
// area, is centred in `area` (its top-left corner no further up or left than the area's).
void centreByFrame(QWidget& window, const QRect& area, QMarginsF frame);

// What every top-level window of the program does before it is first shown: asks the manager
// for its frame, waiting a quarter of a second at most, and centres the window in `area` by
// it, so that it appears in its place and never moves. Returns the frame in the window's
// logical pixels; where no manager says, nothing (the window is then centred without one).
std::optional<QMarginsF> centreByFrameBeforeMapping(QWidget& window, const QRect& area);

// The same for a dialog that settles its size only as it is shown (a message box does), done
// when it is shown: after its own show handling, before Qt maps it. Once.
void centreByFrameOnShow(QWidget& window, const QRect& area);

// Tells the window manager that unmapped top-level `window` is modal for the window it is
// transient for (_NET_WM_STATE_MODAL), without making it modal in Qt's sense, which would make Qt
// refuse the close command of that window. Nothing where the program does not run on X11.
void markModalForWindowManager(QWidget& window);

// Whether the X server gives the keyboard to top-level `window` (its own X window holds the input
// focus). False where the program does not run on X11, and for a window not yet made.
bool hasX11InputFocus(const QWidget& window);

}  // namespace gauss
