// ListenerHost port: the hidden window of the thread "clipboard-monitor"
// with its message loop: clipboard-change notifications, the timers,
// one self-posted message and the power-resume notice.
//
// Thread safety: create_window(), run() and the listener/timer methods are
// called only on the listener thread (the one that called create_window());
// post_app_message() and stop() may be called from any thread. The host
// calls the delegate only on the listener thread, one call at a time, never
// re-entrantly.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/result.h"
#include "platform/types.h"

namespace pelta::platform {

// Timer ids of the listener window.
inline constexpr int kRegistrationTimer = 1;  // retries the listener registration
inline constexpr int kCaptureRetryTimer = 2;  // retries a deferred capture
inline constexpr int kSecretExpiryTimer = 3;  // removes expiring items when due

// What the listener window receives; implemented by the core.
class ListenerDelegate {
 public:
  virtual ~ListenerDelegate() = default;
  // The clipboard changed (WM_CLIPBOARDUPDATE).
  virtual void on_clipboard_update() = 0;
  // The message posted by post_app_message() (WM_APP + 1) arrived.
  virtual void on_app_message() = 0;
  // Timer `timer_id` fired. Timers repeat until killed.
  virtual void on_timer(int timer_id) = 0;
  // The machine resumed from sleep.
  virtual void on_power_resume() = 0;
  // The clipboard's owner went away and its contents with it (on X11 the
  // copying application exited without handing the data over). Follows the
  // on_clipboard_update() of that change; `lost_sequence` is the sequence
  // number the lost contents had. Backends whose clipboard outlives the
  // owner never call it.
  virtual void on_clipboard_owner_gone(std::uint32_t lost_sequence) { (void)lost_sequence; }
  // The listener window is gone with the host's connection to the display
  // (on X11 the server closed it: the server went, or a client killed
  // the window's connection). No notification comes any more and
  // add_clipboard_listener() fails until create_window() succeeded again;
  // timers, the app message and stop() keep working, so the core decides
  // when to try again. Called once per loss.
  virtual void on_window_lost() {}
};

class ListenerHost {
 public:
  virtual ~ListenerHost() = default;

  // Creates the hidden listener window for the calling thread. The error
  // text is user-facing ("cannot create monitor window: …"). Called again
  // after on_window_lost() to make a new window (with a new id).
  virtual Result<WindowId> create_window() = 0;

  // Runs the message loop on the calling thread, dispatching to `delegate`,
  // until stop() is called. REQUIRES: create_window() succeeded.
  virtual void run(ListenerDelegate& delegate) = 0;

  // Asks for clipboard-change notifications. Returns true iff accepted
  // (never while the window is lost).
  virtual bool add_clipboard_listener() = 0;
  // Stops the notifications; harmless when none were asked for.
  virtual void remove_clipboard_listener() = 0;

  // Starts or replaces timer `timer_id`, firing every `period`.
  virtual void set_timer(int timer_id, std::chrono::milliseconds period) = 0;
  // Stops timer `timer_id`; harmless when it is not running.
  virtual void kill_timer(int timer_id) = 0;

  // Queues the app message to the listener window. Returns false on failure.
  virtual bool post_app_message() = 0;

  // Ends run() after the current dispatch. Used at exit and by tests.
  virtual void stop() = 0;
};

}  // namespace pelta::platform
