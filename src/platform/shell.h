// Shell port: the two webview windows ("popup" and "settings"), the command
// bridge from the front end, event broadcast, message boxes, the UI thread
// and the process life cycle.
//
// Thread safety: every method may be called from any thread; the backend
// marshals window operations to the UI thread and, unless a method says
// otherwise, returns once the operation has been queued.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace pelta::platform {

inline constexpr std::string_view kPopupLabel = "popup";
inline constexpr std::string_view kSettingsLabel = "settings";

enum class Theme { kSystem, kLight, kDark };

// Answer to one command: either `result_json` or `error` (the text the front
// end shows unchanged).
struct CommandReply {
  bool ok = true;
  std::string body;  // JSON result when ok, error text otherwise
};

// Called by the shell for each command from a window; `reply` must be
// called exactly once, from any thread.
using CommandHandler =
    std::function<void(std::string_view window_label, std::string cmd, std::string args_json,
                       std::function<void(CommandReply)> reply)>;

// Window events the core reacts to (popup focus loss and close requests).
enum class WindowEvent { kFocusLost, kCloseRequested, kDestroyed };
using WindowEventHandler = std::function<void(std::string_view label, WindowEvent event)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // Installs the one command handler. REQUIRES: called before run().
  virtual void set_command_handler(CommandHandler handler) = 0;
  // Installs the handler of window events (UI thread).
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;

  // Evaluates `window.__pelta.emit(name, payload)` in every open window.
  // `payload_json` is a JSON value. Failures are ignored.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;

  // Windows. `label` is kPopupLabel or kSettingsLabel.
  virtual bool window_exists(std::string_view label) = 0;
  // Creates the settings window if it is absent (the popup always exists).
  virtual bool create_window(std::string_view label) = 0;
  virtual void show_window(std::string_view label) = 0;
  virtual void hide_window(std::string_view label) = 0;
  virtual void focus_window(std::string_view label) = 0;
  virtual void unminimize_window(std::string_view label) = 0;
  virtual bool window_visible(std::string_view label) = 0;
  virtual void set_window_rect(std::string_view label, Rect rect) = 0;
  // Native window handle of a window (0 when absent), so the core can compare
  // it with the foreground window.
  virtual std::uintptr_t window_handle(std::string_view label) = 0;
  // Applies the theme to one window: its native frame follows `theme`, its
  // background (shown before the page paints) is `background` ("#1a1a1a").
  virtual void set_window_theme(std::string_view label, Theme theme,
                                std::string_view background) = 0;
  virtual void set_window_rounded_corners(std::string_view label) = 0;

  // Shows a modal error box (caption, text) with no owner and returns when
  // the user closes it.
  virtual void show_error_box(std::string_view caption, std::string_view text) = 0;

  // Runs `task` on the UI thread.
  virtual void run_on_ui_thread(std::function<void()> task) = 0;

  // Ends the event loop; the process exits with `status`.
  virtual void exit(int status) = 0;
};

}  // namespace pelta::platform
