// WaylandListenerHost: the stand-in window of "clipboard-monitor".
#include "platform/wayland/wayland_listener_host.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace pelta::platform::wayland {

WaylandListenerHost::WaylandListenerHost(SelectionWatch& watch, WaylandClipboard& clipboard,
                                         std::function<void()> catch_up)
    : watch_(watch),
      clipboard_(clipboard),
      catch_up_(std::move(catch_up)),
      arrival_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WaylandListenerHost::~WaylandListenerHost() {
  watch_.set_observer(nullptr);
  if (arrival_fd_ >= 0) ::close(arrival_fd_);
}

Result<WindowId> WaylandListenerHost::create_window() {
  if (!loop_ready() || arrival_fd_ < 0) {
    return MakeError("cannot create monitor window: no eventfd");
  }
  watch_sleep();
  if (!following_) {
    following_ = true;
    watch_.set_observer([this] { signal_arrival(); });
  }
  return kListenerWindow;
}

void WaylandListenerHost::signal_arrival() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(arrival_fd_, &one, sizeof one);
}

void WaylandListenerHost::after_wait(ListenerDelegate&) {
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(arrival_fd_, &count, sizeof count);
  // Every message of the previous change was handled: the next one.
  std::shared_ptr<const WlArrival> arrival = watch_.take_arrival();
  if (!arrival) return;
  const bool owner_gone = arrival->change == WlSelectionChange::kOwnerGone;
  const std::uint32_t previous = arrival->previous_sequence;
  if (catch_up_) catch_up_();
  clipboard_.present(std::move(arrival));
  notify_clipboard_change(owner_gone, previous);
  // Another may be ready behind it; the loop comes back after this one.
  signal_arrival();
}

}  // namespace pelta::platform::wayland
