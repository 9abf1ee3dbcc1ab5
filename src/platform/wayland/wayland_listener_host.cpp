// WaylandListenerHost: the stand-in window of "clipboard-monitor".
#include "platform/wayland/wayland_listener_host.h"

namespace pelta::platform::wayland {

WaylandListenerHost::WaylandListenerHost(SelectionWatch& watch, WaylandClipboard& clipboard,
                                         std::function<void()> catch_up)
    : watch_(watch), clipboard_(clipboard), catch_up_(std::move(catch_up)) {}

WaylandListenerHost::~WaylandListenerHost() { watch_.set_observer(nullptr); }

Result<WindowId> WaylandListenerHost::create_window() {
  if (!loop_ready()) return MakeError("cannot create monitor window: no eventfd");
  watch_sleep();
  if (!following_) {
    following_ = true;
    watch_.set_observer([this] { wake(); });
  }
  return kListenerWindow;
}

void WaylandListenerHost::after_wait(ListenerDelegate&) {
  // Every message of the previous change was handled: the next one.
  std::shared_ptr<const WlArrival> arrival = watch_.take_arrival();
  if (!arrival) return;
  const bool owner_gone = arrival->change == WlSelectionChange::kOwnerGone;
  const std::uint32_t previous = arrival->previous_sequence;
  if (catch_up_) catch_up_();
  clipboard_.present(std::move(arrival));
  notify_clipboard_change(owner_gone, previous);
  // Another may be ready behind it; the loop comes back after this one.
  wake();
}

}  // namespace pelta::platform::wayland
