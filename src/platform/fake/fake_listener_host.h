// FakeListenerHost: the listener window's message loop on an in-memory
// queue, with timers that fire on the fake clock's time. Tests post
// notifications from their own thread and wait until the loop is idle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/fake/fake_clock.h"
#include "platform/listener_host.h"

namespace pelta::platform {

// Thread-safe: the loop runs on the thread that calls run(); every knob may
// be called from any thread. Timers coalesce like WM_TIMER: a timer whose
// time passed several periods ago fires once, then again one period later.
class FakeListenerHost final : public ListenerHost {
 public:
  // The first window's id; each window made after a loss gets the next.
  static constexpr WindowId kListenerWindow = 0x5E00;

  explicit FakeListenerHost(FakeClock& clock);
  ~FakeListenerHost() override;

  // Port.
  Result<WindowId> create_window() override;
  void run(ListenerDelegate& delegate) override;
  bool add_clipboard_listener() override;
  void remove_clipboard_listener() override;
  void set_timer(int timer_id, std::chrono::milliseconds period) override;
  void kill_timer(int timer_id) override;
  bool post_app_message() override;
  void stop() override;

  // --- Knobs for tests ---

  // The next create_window() fails with `text`.
  void FailCreateWindow(std::string text);
  // add_clipboard_listener() returns false while refusing is on.
  void RefuseListener(bool refuse);
  // Queues a clipboard-change notification when a listener is registered
  // (the fake clipboard calls this on every change).
  void NotifyClipboardChanged();
  // Queues a clipboard-change notification unconditionally (a repeat).
  void PostClipboardUpdate();
  void SimulatePowerResume();
  // The window goes with the display connection: notifications stop, the
  // listener is dropped and add_clipboard_listener() fails until
  // create_window() is called again; the delegate hears on_window_lost().
  void LoseWindow();
  // The loop's next turn fails: run() throws std::runtime_error("`what`")
  // once, as a host whose own code failed (out of memory) would.
  void FailLoopOnce(std::string what);
  // Queues an owner-gone notice for `lost_sequence` when a listener is
  // registered (the fake clipboard calls this when its owner exits).
  void NotifyOwnerGone(std::uint32_t lost_sequence);

  // Dispatches, on the calling thread, everything queued or due now until
  // nothing is left. For single-threaded tests that never call run().
  void RunPending(ListenerDelegate& delegate);
  // Blocks until run() has started and dispatched everything queued and
  // due (returns at once after run() has ended).
  void WaitUntilIdle();
  // Waits until run() is running (the window exists and the loop started).
  void WaitUntilRunning();

  bool listening();
  std::optional<std::chrono::milliseconds> timer_period(int timer_id);
  int dispatch_count();

 private:
  enum class Message { kClipboardUpdate, kAppMessage, kPowerResume, kOwnerGone, kWindowLost };
  struct Timer {
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
  };
  // Takes the next message or due timer; REQUIRES: mutex_ held.
  bool TakeNext(std::optional<Message>& message, int& timer_id, std::uint32_t& lost);
  static void Dispatch(ListenerDelegate& delegate, std::optional<Message> message, int timer_id,
                       std::uint32_t lost);

  FakeClock& clock_;
  int observer_id_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Message> queue_;
  std::deque<std::uint32_t> lost_sequences_;  // one per queued kOwnerGone
  std::map<int, Timer> timers_;
  bool listening_ = false;
  bool refuse_listener_ = false;
  bool window_exists_ = false;
  int windows_created_ = 0;
  std::optional<std::string> create_failure_;
  std::optional<std::string> loop_failure_;
  bool stop_ = false;
  bool running_ = false;
  bool ever_ran_ = false;
  bool dispatching_ = false;
  int dispatch_count_ = 0;
};

}  // namespace pelta::platform
