// PollLoopHost: the poll loop of "clipboard-monitor".
#include "platform/linux/poll_loop_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <vector>

#include "platform/linux/sleep_watch.h"

namespace pelta::platform {

// Runs one thread's loop that alternates between dispatching queued messages and, once the queue
// is empty, polling the eventfd, the backend's descriptor, the sleep watch and the timers. Other
// threads append to the queue under the mutex and write to the eventfd to end the poll. Delegate
// callbacks run on the loop's thread with the mutex released. Ping counters and the condition
// variable let WaitUntilIdle learn that a full pass has finished.
PollLoopHost::PollLoopHost() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PollLoopHost::~PollLoopHost() {
  for (const auto& [id, fd] : timers_) ::close(fd);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void PollLoopHost::watch_sleep() {
  if (!sleep_watch_) sleep_watch_ = std::make_unique<SleepWatch>();
}

void PollLoopHost::notify_clipboard_change(bool owner_gone, std::uint32_t previous_sequence) {
  std::lock_guard lock(mutex_);
  if (!listening_) return;
  queue_.push_back({Message::Kind::kClipboardUpdate});
  // Both entries go in under one lock, so the update comes first and no other message lands
  // between them.
  if (owner_gone) queue_.push_back({Message::Kind::kOwnerGone, previous_sequence});
  wake();
}

void PollLoopHost::push(Message message) {
  std::lock_guard lock(mutex_);
  queue_.push_back(message);
  wake();
}

void PollLoopHost::wake() {
  const std::uint64_t one = 1;
  // The eventfd adds up its writes until wait_once reads it: several wakes end one wait, and a
  // wake sent before the poll makes that poll return at once.
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void PollLoopHost::dispatch(ListenerDelegate& delegate, const Message& message) {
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

void PollLoopHost::run(ListenerDelegate& delegate) {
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
      // Checked before the queue, so a stop takes effect after the current message and leaves the
      // remaining ones queued.
      if (stop_) break;
      if (!queue_.empty()) {
        message = queue_.front();
        queue_.pop_front();
        have = true;
        // Set under the same lock as the pop; otherwise WaitUntilIdle could see an empty queue
        // while this message is still being handled.
        dispatching_ = true;
      } else {
        idle_.notify_all();
      }
    }
    if (have) {
      // Called without the mutex, which is not recursive, so the delegate may post messages or
      // stop the loop from inside its callback.
      dispatch(delegate, message);
      std::lock_guard lock(mutex_);
      dispatching_ = false;
      continue;
    }
    wait_once(delegate);
  }
  std::lock_guard lock(mutex_);
  running_ = false;
  // Cleared on the way out so that a later run() does not end immediately.
  stop_ = false;
  idle_.notify_all();
}

void PollLoopHost::wait_once(ListenerDelegate& delegate) {
  // A negative descriptor (no connection, or a lost one that would report
  // a hang-up at once, every time) is skipped by poll().
  const int sleep_fd = sleep_watch_ ? sleep_watch_->fd() : -1;
  std::vector<pollfd> fds = {
      {wake_fd_, POLLIN, 0}, {connection_fd(), POLLIN, 0}, {sleep_fd, POLLIN, 0}};
  constexpr std::size_t kFirstTimer = 3;
  std::uint64_t pings = 0;
  int timeout = -1;
  {
    std::lock_guard lock(mutex_);
    // Taken before the poll: a ping requested during this pass is not covered by it and stays
    // unanswered until the next one.
    pings = pings_requested_;
    if (pings > pings_answered_) timeout = 0;  // a waiter needs one more pass
  }
  // Callbacks below may set or kill timers, so the ids are copied in the order of their
  // descriptors instead of walking the live map later.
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
  after_wait(delegate);
  // Without a sleep watch the descriptor is -1 and poll() reports no events for it, so the pointer
  // is not dereferenced.
  if ((fds[2].revents & POLLIN) && sleep_watch_->take_resume()) {
    push({Message::Kind::kPowerResume});
  }
  std::size_t next = kFirstTimer;
  for (int id : timer_ids) {
    const pollfd& pfd = fds[next++];
    if (!(pfd.revents & POLLIN)) continue;
    // Looked up again because an earlier callback in this pass may have killed the timer. If it
    // was killed and set anew, the non-blocking read finds no expiration on the new descriptor
    // unless that one is due too.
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

bool PollLoopHost::add_clipboard_listener() {
  // Asked before locking, so a backend's override may itself call methods that take the mutex.
  const bool possible = listener_possible();
  std::lock_guard lock(mutex_);
  listening_ = possible;
  return listening_;
}

void PollLoopHost::remove_clipboard_listener() {
  std::lock_guard lock(mutex_);
  listening_ = false;
}

void PollLoopHost::set_timer(int timer_id, std::chrono::milliseconds period) {
  int fd = -1;
  if (auto it = timers_.find(timer_id); it != timers_.end()) {
    fd = it->second;
  } else {
    fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) return;
    timers_[timer_id] = fd;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(period);
  // The remainder goes into nanoseconds, which must stay below one second: 1500 ms becomes 1 s and
  // 500,000,000 ns.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(period - seconds);
  itimerspec spec{};
  spec.it_interval.tv_sec = seconds.count();
  spec.it_interval.tv_nsec = nanos.count();
  spec.it_value = spec.it_interval;
  // An it_value of zero would disarm the timer. A period of zero therefore expires after 1 ns, and
  // only once, since its interval stays zero.
  if (period.count() <= 0) spec.it_value.tv_nsec = 1;
  ::timerfd_settime(fd, 0, &spec, nullptr);
}

void PollLoopHost::kill_timer(int timer_id) {
  auto it = timers_.find(timer_id);
  if (it == timers_.end()) return;
  ::close(it->second);
  timers_.erase(it);
}

bool PollLoopHost::post_app_message() {
  push({Message::Kind::kAppMessage});
  return true;
}

void PollLoopHost::stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  wake();
}

void PollLoopHost::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ping = ++pings_requested_;
  wake();
  idle_.wait(lock, [&] {
    // Before the first run() running_ is false too, which would otherwise pass for a finished
    // loop.
    if (!ever_ran_) return false;
    // Once the loop has ended the wait returns, even if messages are still queued.
    return !running_ || (pings_answered_ >= ping && queue_.empty() && !dispatching_);
  });
}

}  // namespace pelta::platform
