// X11ListenerHost: the hidden window and X connection of "clipboard-monitor".
#include "platform/x11/x11_listener_host.h"

#include <unistd.h>

namespace pelta::platform::x11 {

// Gives the shared poll loop an X connection, a hidden window and clipboard notices. The notices
// come through an observer set on the selection owner, not through this connection.
// create_window() connects and makes the window; after_wait() then drains the connection and, if
// it has failed, marks the window lost and tells the delegate, after which no descriptor is
// offered until create_window() succeeds again.
X11ListenerHost::X11ListenerHost(std::string display, SelectionOwner& selection)
    : display_(std::move(display)), selection_(selection) {
  selection_.set_observer([this](SelectionChange change, std::uint32_t previous) {
    notify_clipboard_change(change == SelectionChange::kOwnerGone, previous);
  });
}

X11ListenerHost::~X11ListenerHost() {
  // The observer captures this, so it is removed before anything else is torn down.
  selection_.set_observer(nullptr);
  if (conn_ && window_ != 0) conn_->destroy_window(window_);
}

Result<WindowId> X11ListenerHost::create_window() {
  if (!loop_ready()) return MakeError("cannot create monitor window: no eventfd");
  auto conn = XConnection::Open(display_);
  if (!conn.ok()) return MakeError("cannot create monitor window: " + conn.message());
  conn_ = std::move(*conn);
  // Reset only once the new connection is open; a failed attempt leaves the host in its lost
  // state.
  window_lost_ = false;
  window_ = conn_->create_hidden_window(0);
  const std::string title = "Pelta clipboard monitor";
  xcb_change_property(conn_->get(), XCB_PROP_MODE_REPLACE, window_, conn_->atom("_NET_WM_NAME"),
                      conn_->atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()),
                      title.data());
  const auto pid = static_cast<std::uint32_t>(::getpid());
  xcb_change_property(conn_->get(), XCB_PROP_MODE_REPLACE, window_, conn_->atom("_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  conn_->flush();
  selection_.refuse_requestor(window_);
  watch_sleep();
  return static_cast<WindowId>(window_);
}

int X11ListenerHost::connection_fd() const { return window_lost_ || !conn_ ? -1 : conn_->fd(); }

void X11ListenerHost::after_wait(ListenerDelegate& delegate) {
  if (window_lost_ || !conn_) return;
  // Polling also makes xcb read the socket, which is how a closed connection shows up in the check
  // below.
  while (EventPtr event = conn_->poll_event()) {
  }  // the hidden window expects nothing
  if (xcb_connection_has_error(conn_->get()) != 0) {
    // The state is cleared before the delegate hears of it, so a window the delegate creates
    // inside the callback is not wiped afterwards.
    lose_window();
    delegate.on_window_lost();
  }
}

bool X11ListenerHost::listener_possible() const { return !window_lost_ && conn_ != nullptr; }

void X11ListenerHost::lose_window() {
  window_lost_ = true;
  window_ = 0;
  remove_clipboard_listener();
}

}  // namespace pelta::platform::x11
