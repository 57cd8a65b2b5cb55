#include "window/frame_extents.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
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

}  // namespace

std::optional<QMargins> frameExtentsBeforeMapping(QWidget& window,
                                                  std::chrono::milliseconds timeout) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) {
    return std::nullopt;
  }
  xcb_connection_t* connection = x11->connection();
  const auto native = static_cast<xcb_window_t>(window.winId());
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

void centreByFrame(QWidget& window, const QRect& area, QMargins frame) {
  const QSize outer = window.size().grownBy(frame);
  const QPoint outerTopLeft(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                            area.top() + std::max(0, (area.height() - outer.height()) / 2));
  // With its native window made before it is placed, the window has static gravity: the
  // position asked for is the client area's, whatever frame the manager adds. move() adds the
  // frame the widget already knows of (none before it is shown), which is taken off again.
  window.move(outerTopLeft + QPoint(frame.left(), frame.top()) -
              (window.geometry().topLeft() - window.pos()));
}

}  // namespace gauss
