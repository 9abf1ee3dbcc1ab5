// X11ListenerHost: the ListenerHost port on a poll loop run by the thread
// "clipboard-monitor": its own X connection and hidden window, clipboard
// changes fed by the selection thread (which has already bumped the
// sequence number and cached the new TARGETS when it reports a change),
// timerfd timers, the app message through an eventfd, and the machine's
// resume from logind's PrepareForSleep signal on the system bus (no bus:
// no resume notices, logged once). A failed X connection (the server went,
// or another client killed it) is reported once as a lost window; timers
// and messages go on until create_window() connects again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/listener_host.h"
#include "platform/x11/selection_owner.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

class SleepWatch;

class X11ListenerHost final : public ListenerHost {
 public:
  X11ListenerHost(std::string display, SelectionOwner& selection);
  ~X11ListenerHost() override;

  Result<WindowId> create_window() override;
  void run(ListenerDelegate& delegate) override;
  bool add_clipboard_listener() override;
  void remove_clipboard_listener() override;
  void set_timer(int timer_id, std::chrono::milliseconds period) override;
  void kill_timer(int timer_id) override;
  bool post_app_message() override;
  void stop() override;

  // Test hook: blocks until run() has started and dispatched everything
  // queued, and every timer that expired before the call.
  void WaitUntilIdle();

 private:
  struct Message {
    enum class Kind { kClipboardUpdate, kOwnerGone, kAppMessage, kPowerResume } kind;
    std::uint32_t previous_sequence = 0;
  };
  void on_selection_change(SelectionChange change, std::uint32_t previous_sequence);
  void push(Message message);
  void wake();
  void dispatch(ListenerDelegate& delegate, const Message& message);
  // The X connection failed: the window is gone and notifications stop.
  void lose_window();

  const std::string display_;
  SelectionOwner& selection_;
  std::unique_ptr<XConnection> conn_;
  xcb_window_t window_ = 0;
  // The connection (and with it the window) failed; listener thread only.
  bool window_lost_ = false;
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

}  // namespace pelta::platform::x11
