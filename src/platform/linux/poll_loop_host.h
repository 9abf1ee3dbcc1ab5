// PollLoopHost: the ListenerHost loop both Linux desktop backends run on
// the thread "clipboard-monitor": clipboard changes queued by the
// backend's selection thread (which has already bumped the sequence
// number when it reports a change), timerfd timers, the app message
// through an eventfd, the machine's resume from logind's PrepareForSleep
// signal on the system bus (no bus: no resume notices, logged once), and
// one descriptor of the backend's own (its display connection) if it has
// one. A backend derives from it and supplies the window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/listener_host.h"

namespace pelta::platform {

class SleepWatch;

class PollLoopHost : public ListenerHost {
 public:
  ~PollLoopHost() override;

  void run(ListenerDelegate& delegate) final;
  // Accepted iff listener_possible() says so.
  bool add_clipboard_listener() final;
  void remove_clipboard_listener() final;
  void set_timer(int timer_id, std::chrono::milliseconds period) final;
  void kill_timer(int timer_id) final;
  bool post_app_message() final;
  void stop() final;

  // Test hook: blocks until run() has started and dispatched everything
  // queued, and every timer that expired before the call.
  void WaitUntilIdle();

 protected:
  PollLoopHost();

  // True iff the loop's eventfd exists (create_window() fails without it).
  bool loop_ready() const { return wake_fd_ >= 0; }
  // Starts reading the resume notices; the first call connects to the
  // system bus, later ones do nothing. Listener thread.
  void watch_sleep();
  // Queues a clipboard update, followed by the owner-gone notice with
  // `previous_sequence` when `owner_gone`. Any thread; dropped while no
  // listener is registered.
  void notify_clipboard_change(bool owner_gone, std::uint32_t previous_sequence);
  // Ends the loop's current wait (or its next one) so after_wait() runs:
  // for a backend whose news comes from its own threads. Any thread.
  void wake();

  // The backend's own descriptor to wait on for reading, or -1.
  virtual int connection_fd() const { return -1; }
  // After every wait, on the listener thread: the backend reads its own
  // descriptor or takes what wake() announced (and may report
  // on_window_lost()).
  virtual void after_wait(ListenerDelegate& delegate) { (void)delegate; }
  // Whether a clipboard listener can be registered now. Listener thread.
  virtual bool listener_possible() const { return true; }

 private:
  struct Message {
    enum class Kind { kClipboardUpdate, kOwnerGone, kAppMessage, kPowerResume } kind;
    std::uint32_t previous_sequence = 0;
  };
  void push(Message message);
  static void dispatch(ListenerDelegate& delegate, const Message& message);
  // One wait for a wake-up, a timer, the backend's descriptor or the bus,
  // and what came of it.
  void wait_once(ListenerDelegate& delegate);

  int wake_fd_ = -1;
  std::map<int, int> timers_;  // timer id → timerfd (listener thread only)
  std::unique_ptr<SleepWatch> sleep_watch_;

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Message> queue_;
  bool listening_ = false;
  bool stop_ = false;
  bool running_ = false;
  bool dispatching_ = false;
  bool ever_ran_ = false;
  std::uint64_t pings_requested_ = 0;
  std::uint64_t pings_answered_ = 0;
};

}  // namespace pelta::platform
