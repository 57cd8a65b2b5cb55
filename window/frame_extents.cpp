#include "window/frame_extents.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace gauss {

namespace {

// xcb hands out replies that the caller frees with free().
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  const auto reply = owned(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a property, or none when it is not set.
std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property, xcb_atom_t type, std::uint32_t count) {
  const auto reply = owned(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, count), nullptr));
  if (!reply || reply->format != 32 || reply->type != type) {
    return {};
  }
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// The X window of top-level `window`, made now if it is not made yet. QWidget::winId() marks
// the widget native (Qt::WA_NativeWindow), and Qt then gives each of its siblings a native window
// of its own for the rest of the run, unless told not to: a dialog's siblings are the children
// of the main window it belongs to, so after the first progress dialog or message box each of
// the main window's controls was an X window of its own. They need none.
xcb_window_t nativeWindow(QWidget& window) {
  const bool siblingsStayed =
      QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
  const auto native = static_cast<xcb_window_t>(window.winId());
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, siblingsStayed);
  return native;
}

// Lets the window handle its Show event first, then centres it: Qt maps a window only after
// that event has been delivered.
class CentreOnShow : public QObject {
 public:
  CentreOnShow(QWidget& window, const QRect& area) : QObject(&window), area_(area) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || watched != parent()) {
      return false;
    }
    watched->removeEventFilter(this);
    watched->event(event);
    centreByFrameBeforeMapping(*static_cast<QWidget*>(watched), area_);
    deleteLater();
    return true;
  }

 private:
  QRect area_;
};

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

std::optional<QMargins> frameExtentsBeforeMapping(QWidget& window,
                                                  std::chrono::milliseconds timeout) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) {
    return std::nullopt;
  }
  const xcb_window_t native = nativeWindow(window);
  const auto tree =
      owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, native), nullptr));
  if (!tree) {
    return std::nullopt;
  }
  const xcb_window_t root = tree->root;

  // Only a running manager that lists the request answers it; any other would leave the start
  // waiting for the whole timeout.
  const xcb_atom_t request = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
  const std::vector<std::uint32_t> checkWindow =
      cardinals(connection, root, atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
  if (checkWindow.empty() || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) {
    return std::nullopt;
  }
  bool supported = false;
  for (const std::uint32_t a :
       cardinals(connection, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096)) {
    supported = supported || a == request;
  }
  if (!supported) {
    return std::nullopt;
  }

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = native;
  message.type = request;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);

  // The answer is a property on our window; Qt's own event handling goes on meanwhile on its
  // reader thread, so the property is read directly rather than waited for as an event.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::vector<std::uint32_t> ltrb =
        cardinals(connection, native, extents, XCB_ATOM_CARDINAL, 4);
    if (ltrb.size() == 4) {
      // _NET_FRAME_EXTENTS is left, right, top, bottom; QMargins is left, top, right, bottom.
      return QMargins(static_cast<int>(ltrb[0]), static_cast<int>(ltrb[2]),
                      static_cast<int>(ltrb[1]), static_cast<int>(ltrb[3]));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    QThread::msleep(2);
  }
}

void centreByFrame(QWidget& window, const QRect& area, QMarginsF frame) {
  // Reckoned in screen pixels, where the frame's halves of a logical pixel (one screen pixel at
  // scale 2) are whole; the outer corner is the lower of two equally good places, as an integer
  // halving gives it. The client area's place is rounded once, at the end.
  const qreal scale = window.devicePixelRatioF();
  const auto screenPixels = [scale](qreal logical) { return logical * scale; };
  const qreal outerWidth = screenPixels(window.width() + frame.left() + frame.right());
  const qreal outerHeight = screenPixels(window.height() + frame.top() + frame.bottom());
  const qreal outerLeft =
      screenPixels(area.left()) +
      std::max(0.0, std::floor((screenPixels(area.width()) - outerWidth) / 2 + 1e-6));
  const qreal outerTop =
      screenPixels(area.top()) +
      std::max(0.0, std::floor((screenPixels(area.height()) - outerHeight) / 2 + 1e-6));
  const QPoint client(qRound((outerLeft + screenPixels(frame.left())) / scale),
                      qRound((outerTop + screenPixels(frame.top())) / scale));
  // With its native window made before it is placed, the window has static gravity: the
  // position asked for is the client area's, whatever frame the manager adds. move() adds the
  // frame the widget already knows of (none before it is shown), which is taken off again.
  window.move(client - (window.geometry().topLeft() - window.pos()));
}

std::optional<QMarginsF> centreByFrameBeforeMapping(QWidget& window, const QRect& area) {
  nativeWindow(window);
  constexpr std::chrono::milliseconds FrameAnswerTimeout{250};
  const std::optional<QMargins> device = frameExtentsBeforeMapping(window, FrameAnswerTimeout);
  std::optional<QMarginsF> frame;
  if (device) {
    frame = QMarginsF(*device) / window.devicePixelRatioF();
  }
  centreByFrame(window, area, frame.value_or(QMarginsF()));
  return frame;
}

void centreByFrameOnShow(QWidget& window, const QRect& area) {
  new CentreOnShow(window, area);
}

void markModalForWindowManager(QWidget& window) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) {
    return;
  }
  const xcb_window_t native = nativeWindow(window);
  const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
  const xcb_atom_t modal = atom(connection, "_NET_WM_STATE_MODAL");
  if (state == XCB_ATOM_NONE || modal == XCB_ATOM_NONE) {
    return;
  }
  // Added to what is set already; Qt, which writes the property as the window is mapped, keeps
  // what it finds there.
  std::vector<std::uint32_t> states = cardinals(connection, native, state, XCB_ATOM_ATOM, 64);
  if (std::find(states.begin(), states.end(), modal) == states.end()) {
    states.push_back(modal);
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
  xcb_flush(connection);
}

bool hasX11InputFocus(const QWidget& window) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr || window.internalWinId() == 0) {
    return false;
  }
  const auto reply =
      owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return reply && reply->focus == static_cast<xcb_window_t>(window.internalWinId());
}

}  // namespace gauss
