// WaylandListenerHost: the stand-in window of "clipboard-monitor".
#include "platform/wayland/wayland_listener_host.h"

namespace pelta::platform::wayland {

WaylandListenerHost::WaylandListenerHost(SelectionWatch& watch) : watch_(watch) {
  watch_.set_observer([this](WlSelectionChange change, std::uint32_t previous) {
    notify_clipboard_change(change == WlSelectionChange::kOwnerGone, previous);
  });
}

WaylandListenerHost::~WaylandListenerHost() { watch_.set_observer(nullptr); }

Result<WindowId> WaylandListenerHost::create_window() {
  if (!loop_ready()) return MakeError("cannot create monitor window: no eventfd");
  watch_sleep();
  return kListenerWindow;
}

}  // namespace pelta::platform::wayland
