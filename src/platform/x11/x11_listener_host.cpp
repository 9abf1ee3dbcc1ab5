// X11ListenerHost: the poll loop of "clipboard-monitor".
#include "platform/x11/x11_listener_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <vector>

#include "platform/x11/sleep_watch.h"

namespace pelta::platform::x11 {

X11ListenerHost::X11ListenerHost(std::string display, SelectionOwner& selection)
    : display_(std::move(display)), selection_(selection) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  selection_.set_observer([this](SelectionChange change, std::uint32_t previous) {
    on_selection_change(change, previous);
  });
}

X11ListenerHost::~X11ListenerHost() {
  selection_.set_observer(nullptr);
  for (const auto& [id, fd] : timers_) ::close(fd);
  if (conn_ && window_ != 0) conn_->destroy_window(window_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

Result<WindowId> X11ListenerHost::create_window() {
  if (wake_fd_ < 0) return MakeError("cannot create monitor window: no eventfd");
  auto conn = XConnection::Open(display_);
  if (!conn.ok()) return MakeError("cannot create monitor window: " + conn.message());
  conn_ = std::move(*conn);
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
  if (!sleep_watch_) sleep_watch_ = std::make_unique<SleepWatch>();
  return static_cast<WindowId>(window_);
}

void X11ListenerHost::on_selection_change(SelectionChange change, std::uint32_t previous) {
  std::lock_guard lock(mutex_);
  if (!listening_) return;
  queue_.push_back({Message::Kind::kClipboardUpdate});
  if (change == SelectionChange::kOwnerGone) {
    queue_.push_back({Message::Kind::kOwnerGone, previous});
  }
  wake();
}

void X11ListenerHost::push(Message message) {
  std::lock_guard lock(mutex_);
  queue_.push_back(message);
  wake();
}

void X11ListenerHost::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void X11ListenerHost::dispatch(ListenerDelegate& delegate, const Message& message) {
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
    case Message::Kind::kPowerResume:
      delegate.on_power_resume();
      break;
  }
}

void X11ListenerHost::run(ListenerDelegate& delegate) {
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
    // Wait for a wake-up, a timer, the X connection or the system bus. A
    // lost connection is left out (its descriptor would report a hang-up
    // at once, every time).
    const int x_fd = window_lost_ ? -1 : conn_->fd();
    std::vector<pollfd> fds = {{wake_fd_, POLLIN, 0}, {x_fd, POLLIN, 0}};
    if (sleep_watch_->fd() >= 0) fds.push_back({sleep_watch_->fd(), POLLIN, 0});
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
    if (!window_lost_) {
      while (EventPtr event = conn_->poll_event()) {
      }  // the hidden window expects nothing
      if (xcb_connection_has_error(conn_->get()) != 0) {
        lose_window();
        delegate.on_window_lost();
      }
    }
    std::size_t next = 2;
    if (sleep_watch_->fd() >= 0) {
      if ((fds[next].revents & POLLIN) && sleep_watch_->take_resume()) {
        push({Message::Kind::kPowerResume});
      }
      ++next;
    }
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

void X11ListenerHost::lose_window() {
  window_lost_ = true;
  window_ = 0;
  std::lock_guard lock(mutex_);
  listening_ = false;
}

bool X11ListenerHost::add_clipboard_listener() {
  std::lock_guard lock(mutex_);
  listening_ = !window_lost_ && conn_ != nullptr;
  return listening_;
}

void X11ListenerHost::remove_clipboard_listener() {
  std::lock_guard lock(mutex_);
  listening_ = false;
}

void X11ListenerHost::set_timer(int timer_id, std::chrono::milliseconds period) {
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

void X11ListenerHost::kill_timer(int timer_id) {
  auto it = timers_.find(timer_id);
  if (it == timers_.end()) return;
  ::close(it->second);
  timers_.erase(it);
}

bool X11ListenerHost::post_app_message() {
  push({Message::Kind::kAppMessage});
  return true;
}

void X11ListenerHost::stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  wake();
}

void X11ListenerHost::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ping = ++pings_requested_;
  wake();
  idle_.wait(lock, [&] {
    if (!ever_ran_) return false;
    return !running_ || (pings_answered_ >= ping && queue_.empty() && !dispatching_);
  });
}

}  // namespace pelta::platform::x11
