// WaylandListenerHost: the ListenerHost port on the shared poll loop
// (platform/linux/poll_loop_host.h), fed by SelectionWatch (which has
// already bumped the sequence number and kept the new MIME types when it
// reports a change). The window it creates is a stand-in id: Wayland has
// no hidden windows, and the id only has to differ from every other
// window the ports report.
#pragma once

#include "platform/linux/poll_loop_host.h"
#include "platform/wayland/selection_watch.h"

namespace pelta::platform::wayland {

// The listener's stand-in window id (above every id the toplevel list
// hands out).
inline constexpr WindowId kListenerWindow = 0x7E57'0001;

class WaylandListenerHost final : public PollLoopHost {
 public:
  explicit WaylandListenerHost(SelectionWatch& watch);
  ~WaylandListenerHost() override;

  Result<WindowId> create_window() override;

 private:
  SelectionWatch& watch_;
};

}  // namespace pelta::platform::wayland
