// FakeListenerHost: queue, timers on fake time, idle waiting for tests.
#include "platform/fake/fake_listener_host.h"

#include <stdexcept>

namespace pelta::platform {

// Plays a window's message loop on a deque: the knobs push messages, set_timer() stores due times
// read from the fake clock, and run() or RunPending() takes one item at a time and hands it to the
// delegate. Queue, timers and flags sit behind one mutex. One condition variable wakes both the
// loop and waiting tests, on new work, state changes and, through the observer registered here,
// clock changes. The mutex is released around each delegate call, so a callback can set timers,
// post messages or stop the loop.
FakeListenerHost::FakeListenerHost(FakeClock& clock) : clock_(clock) {
  observer_id_ = clock_.AddObserver([this] {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
}

// The observer captured `this`, so it must be gone before the mutex and condition variable it uses
// are destroyed. The clock therefore has to outlive the host.
FakeListenerHost::~FakeListenerHost() { clock_.RemoveObserver(observer_id_); }

Result<WindowId> FakeListenerHost::create_window() {
  std::lock_guard lock(mutex_);
  if (create_failure_) {
    // The exchange empties create_failure_, so only one call fails and the next one succeeds.
    std::string text = *std::exchange(create_failure_, std::nullopt);
    return MakeError("cannot create monitor window: " + text);
  }
  window_exists_ = true;
  // The first window gets 0x5E00, the second 0x5E01. A failed attempt returns above and uses up no
  // id.
  return kListenerWindow + static_cast<WindowId>(windows_created_++);
}

// Queued messages go ahead of due timers. For a timer `message` is left untouched, and Dispatch()
// tells the two cases apart by that, so callers must pass in an empty optional.
bool FakeListenerHost::TakeNext(std::optional<Message>& message, int& timer_id,
                                std::uint32_t& lost) {
  if (!queue_.empty()) {
    message = queue_.front();
    queue_.pop_front();
    if (*message == Message::kOwnerGone) {
      // NotifyOwnerGone() pushes to both deques under one lock, so the front sequence belongs to
      // the first kOwnerGone in the queue.
      lost = lost_sequences_.front();
      lost_sequences_.pop_front();
    }
    return true;
  }
  const auto now = clock_.monotonic();
  for (auto& [id, timer] : timers_) {
    if (timer.due <= now) {
      // Counting from now, not from the old due time, drops missed periods: with period 100, due
      // 100 and now 350, the timer fires once and is next due at 450.
      timer.due = now + timer.period;
      timer_id = id;
      return true;
    }
  }
  return false;
}

void FakeListenerHost::Dispatch(ListenerDelegate& delegate, std::optional<Message> message,
                                int timer_id, std::uint32_t lost) {
  if (!message) {
    delegate.on_timer(timer_id);
    return;
  }
  switch (*message) {
    case Message::kClipboardUpdate:
      delegate.on_clipboard_update();
      break;
    case Message::kAppMessage:
      delegate.on_app_message();
      break;
    case Message::kPowerResume:
      delegate.on_power_resume();
      break;
    case Message::kOwnerGone:
      delegate.on_clipboard_owner_gone(lost);
      break;
    case Message::kWindowLost:
      delegate.on_window_lost();
      break;
  }
}

// The stop flag is checked before each turn, so messages still queued when stop() is called stay
// in the queue, and a stop() made before run() ends it at once.
void FakeListenerHost::run(ListenerDelegate& delegate) {
  std::unique_lock lock(mutex_);
  running_ = true;
  ever_ran_ = true;
  changed_.notify_all();
  while (!stop_) {
    if (loop_failure_) {
      const std::string what = *std::exchange(loop_failure_, std::nullopt);
      // Clearing running_ before the throw lets WaitUntilIdle() return instead of waiting for a
      // loop that has ended.
      running_ = false;
      changed_.notify_all();
      throw std::runtime_error(what);
    }
    std::optional<Message> message;
    int timer_id = 0;
    std::uint32_t lost = 0;
    if (!TakeNext(message, timer_id, lost)) {
      changed_.notify_all();  // idle
      // A short real-time bound also covers clock advances that raced the
      // check above.
      changed_.wait_for(lock, std::chrono::milliseconds(5));
      continue;
    }
    // The message has already left the queue, so without this flag WaitUntilIdle() could report
    // idle while the delegate is still handling it.
    dispatching_ = true;
    lock.unlock();
    Dispatch(delegate, message, timer_id, lost);
    lock.lock();
    dispatching_ = false;
    ++dispatch_count_;
    changed_.notify_all();
  }
  running_ = false;
  // Resetting the flag lets run() be called again after a stop.
  stop_ = false;
  changed_.notify_all();
}

void FakeListenerHost::RunPending(ListenerDelegate& delegate) {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::optional<Message> message;
    int timer_id = 0;
    std::uint32_t lost = 0;
    if (!TakeNext(message, timer_id, lost)) return;
    lock.unlock();
    Dispatch(delegate, message, timer_id, lost);
    lock.lock();
    ++dispatch_count_;
  }
}

void FakeListenerHost::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    // Before the first run() running_ is false as well; this check keeps a loop that has not
    // started from passing for one that has finished.
    if (!ever_ran_) return false;
    if (!running_) return true;
    if (dispatching_ || !queue_.empty()) return false;
    const auto now = clock_.monotonic();
    for (const auto& [id, timer] : timers_) {
      if (timer.due <= now) return false;
    }
    return true;
  });
}

void FakeListenerHost::WaitUntilRunning() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return running_; });
}

bool FakeListenerHost::add_clipboard_listener() {
  std::lock_guard lock(mutex_);
  listening_ = window_exists_ && !refuse_listener_;
  return listening_;
}

void FakeListenerHost::remove_clipboard_listener() {
  std::lock_guard lock(mutex_);
  listening_ = false;
}

void FakeListenerHost::set_timer(int timer_id, std::chrono::milliseconds period) {
  const auto now = clock_.monotonic();
  std::lock_guard lock(mutex_);
  // Setting an id that already exists replaces its period and starts the wait afresh.
  timers_[timer_id] = Timer{period, now + period};
  changed_.notify_all();
}

void FakeListenerHost::kill_timer(int timer_id) {
  std::lock_guard lock(mutex_);
  timers_.erase(timer_id);
}

bool FakeListenerHost::post_app_message() {
  std::lock_guard lock(mutex_);
  queue_.push_back(Message::kAppMessage);
  changed_.notify_all();
  return true;
}

void FakeListenerHost::stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  changed_.notify_all();
}

void FakeListenerHost::FailCreateWindow(std::string text) {
  std::lock_guard lock(mutex_);
  create_failure_ = std::move(text);
}

void FakeListenerHost::RefuseListener(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_listener_ = refuse;
  // Turning refusal on drops a current registration; turning it off does not bring it back.
  if (refuse) listening_ = false;
}

void FakeListenerHost::NotifyClipboardChanged() {
  std::lock_guard lock(mutex_);
  // Registration is checked when the change is reported, so a message already queued is still
  // delivered after remove_clipboard_listener().
  if (!listening_) return;
  queue_.push_back(Message::kClipboardUpdate);
  changed_.notify_all();
}

void FakeListenerHost::PostClipboardUpdate() {
  std::lock_guard lock(mutex_);
  queue_.push_back(Message::kClipboardUpdate);
  changed_.notify_all();
}

void FakeListenerHost::NotifyOwnerGone(std::uint32_t lost_sequence) {
  std::lock_guard lock(mutex_);
  if (!listening_) return;
  queue_.push_back(Message::kOwnerGone);
  lost_sequences_.push_back(lost_sequence);
  changed_.notify_all();
}

void FakeListenerHost::LoseWindow() {
  std::lock_guard lock(mutex_);
  window_exists_ = false;
  listening_ = false;
  // The notice queues behind earlier messages, so the delegate hears those first.
  queue_.push_back(Message::kWindowLost);
  changed_.notify_all();
}

void FakeListenerHost::FailLoopOnce(std::string what) {
  std::lock_guard lock(mutex_);
  // run() checks this before taking a message, so what is queued stays there when it throws.
  // RunPending() does not look at it.
  loop_failure_ = std::move(what);
  changed_.notify_all();
}

void FakeListenerHost::SimulatePowerResume() {
  std::lock_guard lock(mutex_);
  queue_.push_back(Message::kPowerResume);
  changed_.notify_all();
}

bool FakeListenerHost::listening() {
  std::lock_guard lock(mutex_);
  return listening_;
}

std::optional<std::chrono::milliseconds> FakeListenerHost::timer_period(int timer_id) {
  std::lock_guard lock(mutex_);
  auto it = timers_.find(timer_id);
  if (it == timers_.end()) return std::nullopt;
  return it->second.period;
}

int FakeListenerHost::dispatch_count() {
  std::lock_guard lock(mutex_);
  return dispatch_count_;
}

}  // namespace pelta::platform
