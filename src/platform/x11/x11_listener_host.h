// X11ListenerHost: the ListenerHost port on the shared poll loop
// (platform/linux/poll_loop_host.h) with its own X connection and hidden
// window; clipboard changes come from the selection thread. A failed X
// connection (the server went, or another client killed it) is reported
// once as a lost window; timers and messages go on until create_window()
// connects again.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/poll_loop_host.h"
#include "platform/x11/selection_owner.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

class X11ListenerHost final : public PollLoopHost {
 public:
  X11ListenerHost(std::string display, SelectionOwner& selection);
  ~X11ListenerHost() override;

  Result<WindowId> create_window() override;

 private:
  int connection_fd() const override;
  void after_wait(ListenerDelegate& delegate) override;
  bool listener_possible() const override;
  // The X connection failed: the window is gone and notifications stop.
  void lose_window();

  const std::string display_;
  SelectionOwner& selection_;
  std::unique_ptr<XConnection> conn_;
  xcb_window_t window_ = 0;
  // The connection (and with it the window) failed; listener thread only.
  bool window_lost_ = false;
};

}  // namespace pelta::platform::x11
