// WaylandListenerHost: the poll loop of "clipboard-monitor".
#include "platform/wayland/wayland_listener_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <vector>

namespace pelta::platform::wayland {

WaylandListenerHost::WaylandListenerHost(SelectionWatch& watch) : watch_(watch) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  watch_.set_observer([this](WlSelectionChange change, std::uint32_t previous) {
    on_selection_change(change, previous);
  });
}

WaylandListenerHost::~WaylandListenerHost() {
  watch_.set_observer(nullptr);
  for (const auto& [id, fd] : timers_) ::close(fd);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

Result<WindowId> WaylandListenerHost::create_window() {
  if (wake_fd_ < 0) return MakeError("cannot create monitor window: no eventfd");
  return kListenerWindow;
}

void WaylandListenerHost::on_selection_change(WlSelectionChange change, std::uint32_t previous) {
  std::lock_guard lock(mutex_);
  if (!listening_) return;
  queue_.push_back({Message::Kind::kClipboardUpdate});
  if (change == WlSelectionChange::kOwnerGone) {
    queue_.push_back({Message::Kind::kOwnerGone, previous});
  }
  wake();
}

void WaylandListenerHost::push(Message message) {
  std::lock_guard lock(mutex_);
  queue_.push_back(message);
  wake();
}

void WaylandListenerHost::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void WaylandListenerHost::dispatch(ListenerDelegate& delegate, const Message& message) {
  switch (message.kind) {
    case Message::Kind::kClipboardUpdate:
      delegate.on_clipboard_update();
      break;
    case Message::Kind::kOwnerGone:
      delegate.on_clipboard_owner_gone(message.previous_sequence);
      break;
    case Message::Kind::kAppMessage:
      delegate.on_app_message();
      break;
  }
}

void WaylandListenerHost::run(ListenerDelegate& delegate) {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    ever_ran_ = true;
    idle_.notify_all();
  }
  for (;;) {
    Message message{};
    bool have = false;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      if (!queue_.empty()) {
        message = queue_.front();
        queue_.pop_front();
        have = true;
        dispatching_ = true;
      } else {
        idle_.notify_all();
      }
    }
    if (have) {
      dispatch(delegate, message);
      std::lock_guard lock(mutex_);
      dispatching_ = false;
      continue;
    }
    std::vector<pollfd> fds = {{wake_fd_, POLLIN, 0}};
    std::uint64_t pings = 0;
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      pings = pings_requested_;
      if (pings > pings_answered_) timeout = 0;  // a waiter needs one more pass
    }
    std::vector<int> timer_ids;
    for (const auto& [id, fd] : timers_) {
      fds.push_back({fd, POLLIN, 0});
      timer_ids.push_back(id);
    }
    ::poll(fds.data(), fds.size(), timeout);
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }
    std::size_t next = 1;
    for (int id : timer_ids) {
      const pollfd& pfd = fds[next++];
      if (!(pfd.revents & POLLIN)) continue;
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;
      std::uint64_t expirations = 0;
      if (::read(it->second, &expirations, sizeof expirations) > 0) {
        // Several missed periods fire once, like WM_TIMER.
        delegate.on_timer(id);
      }
    }
    // Everything that was due when these pings were asked for is handled.
    std::lock_guard lock(mutex_);
    pings_answered_ = pings;
    idle_.notify_all();
  }
  std::lock_guard lock(mutex_);
  running_ = false;
  stop_ = false;
  idle_.notify_all();
}

bool WaylandListenerHost::add_clipboard_listener() {
  std::lock_guard lock(mutex_);
  listening_ = true;
  return true;
}

void WaylandListenerHost::remove_clipboard_listener() {
  std::lock_guard lock(mutex_);
  listening_ = false;
}

void WaylandListenerHost::set_timer(int timer_id, std::chrono::milliseconds period) {
  int fd = -1;
  if (auto it = timers_.find(timer_id); it != timers_.end()) {
    fd = it->second;
  } else {
    fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) return;
    timers_[timer_id] = fd;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(period);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(period - seconds);
  itimerspec spec{};
  spec.it_interval.tv_sec = seconds.count();
  spec.it_interval.tv_nsec = nanos.count();
  spec.it_value = spec.it_interval;
  if (period.count() <= 0) spec.it_value.tv_nsec = 1;
  ::timerfd_settime(fd, 0, &spec, nullptr);
}

void WaylandListenerHost::kill_timer(int timer_id) {
  auto it = timers_.find(timer_id);
  if (it == timers_.end()) return;
  ::close(it->second);
  timers_.erase(it);
}

bool WaylandListenerHost::post_app_message() {
  push({Message::Kind::kAppMessage});
  return true;
}

void WaylandListenerHost::stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  wake();
}

void WaylandListenerHost::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ping = ++pings_requested_;
  wake();
  idle_.wait(lock, [&] {
    if (!ever_ran_) return false;
    return !running_ || (pings_answered_ >= ping && queue_.empty() && !dispatching_);
  });
}

}  // namespace pelta::platform::wayland
