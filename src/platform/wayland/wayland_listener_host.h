// WaylandListenerHost: the ListenerHost port on a poll loop run by the
// thread "clipboard-monitor": clipboard changes fed by SelectionWatch
// (which has already bumped the sequence number and kept the new MIME
// types when it reports a change), timerfd timers and the app message
// through an eventfd. The window it creates is a stand-in id: Wayland has
// no hidden windows, and the id only has to differ from every other
// window the ports report. Resume from sleep is not reported here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "platform/listener_host.h"
#include "platform/wayland/selection_watch.h"

namespace pelta::platform::wayland {

// The listener's stand-in window id (above every id the toplevel list
// hands out).
inline constexpr WindowId kListenerWindow = 0x7E57'0001;

class WaylandListenerHost final : public ListenerHost {
 public:
  explicit WaylandListenerHost(SelectionWatch& watch);
  ~WaylandListenerHost() override;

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
    enum class Kind { kClipboardUpdate, kOwnerGone, kAppMessage } kind;
    std::uint32_t previous_sequence = 0;
  };
  void on_selection_change(WlSelectionChange change, std::uint32_t previous_sequence);
  void push(Message message);
  void wake();
  void dispatch(ListenerDelegate& delegate, const Message& message);

  SelectionWatch& watch_;
  int wake_fd_ = -1;
  std::map<int, int> timers_;  // timer id → timerfd (listener thread only)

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

}  // namespace pelta::platform::wayland
