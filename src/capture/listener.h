// The clipboard listener: the capture handler that decides, for each
// clipboard change, whether and what to record, and the thread
// "clipboard-monitor" that owns the listener window, keeps the listener
// registered (retrying every 5 s and after resume; a window lost with the
// display connection is made again on the same schedule, and a loop that
// failed is started again) and retries busy captures after 400 ms.
//
// Threading: the handler runs only on the listener thread, one call at a
// time. It reads `recording` and `own_clipboard_seq` and swaps
// `last_clipboard_seq` and `monitor_ok` with single atomic operations,
// clones the settings under the read lock, and takes the db lock only
// inside the storage step, after the clipboard is closed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "base/result.h"
#include "platform/types.h"
#include "state/context.h"

namespace pelta::capture {

inline constexpr std::chrono::milliseconds kRegistrationRetryPeriod{5000};
inline constexpr std::chrono::milliseconds kCaptureRetryDelay{400};
// Captures of one change whose owner misses a read deadline (each read
// waits up to a second on X11) before the change is given up.
inline constexpr int kBusyReadAttempts = 3;
// Read limit for the "CanIncludeInClipboardHistory" value (a 32-bit number;
// anything longer than this is treated as unreadable and capture goes on).
inline constexpr std::size_t kMarkerReadLimitBytes = 4096;

enum class ListenerEvent : std::uint8_t {
  kUnavailable = 0,       // the registration failed; a retry is scheduled
  kRegistered = 1,        // the registration succeeded after not being registered
  kClipboardChanged = 2,  // a change notification, or the retry of a deferred capture
};

// The capture handler. `listener_window` is the listener's own window (the
// owner of the program's clipboard writes). Returns true when the capture
// must be retried later (the clipboard was busy).
bool handle_listener_event(app::AppContext& ctx, platform::WindowId listener_window,
                           ListenerEvent event);

// The running listener thread. Destroying it stops the thread's loop and
// joins it (the program itself never stops it; tests and orderly exits do).
class ClipboardListener {
 public:
  ClipboardListener(platform::ListenerHost& host, std::thread thread, platform::WindowId window,
                    std::shared_ptr<std::atomic<bool>> stopping);
  ClipboardListener(const ClipboardListener&) = delete;
  ClipboardListener& operator=(const ClipboardListener&) = delete;
  ~ClipboardListener();

  // The window made at start (after a lost window is made again, the new
  // id is in AppState::monitor_hwnd).
  platform::WindowId window() const { return window_; }
  // Ends the loop and joins the thread; later calls do nothing.
  void stop();

 private:
  platform::ListenerHost& host_;
  std::thread thread_;
  platform::WindowId window_;
  // Set before the loop is asked to end; shared with the thread.
  std::shared_ptr<std::atomic<bool>> stopping_;
};

// Called on the listener thread when the clipboard's owner went away with
// the contents numbered `lost_sequence` (see ListenerDelegate).
using OwnerGoneHandler = std::function<void(std::uint32_t lost_sequence)>;

// Start-up step: starts "clipboard-monitor" and blocks until it reports its
// window (after the first registration outcome was handled) or an error
// text (the caller logs "fatal: clipboard monitor: " + text). Does not
// store `monitor_hwnd`; the caller does. `ctx` must outlive the listener.
// `on_owner_gone`, when given, handles the owner-gone notices.
Result<std::unique_ptr<ClipboardListener>> start_clipboard_listener(
    app::AppContext& ctx, OwnerGoneHandler on_owner_gone = {});

}  // namespace pelta::capture
