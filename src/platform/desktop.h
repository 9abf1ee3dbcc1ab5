// Desktop port: facts about top-level windows, their processes and the
// monitors, plus the one window operation the paste needs (bring to front).
//
// Thread safety: every method may be called from any thread. Every answer
// is a snapshot; a window may disappear between two calls, and every
// method tolerates ids of windows that no longer exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace pelta::platform {

// Integrity levels as Windows numbers them (higher = more privileged).
inline constexpr std::uint32_t kIntegrityLow = 0x1000;
inline constexpr std::uint32_t kIntegrityMedium = 0x2000;
inline constexpr std::uint32_t kIntegrityHigh = 0x3000;

// One top-level window as listed by top_level_windows().
struct WindowInfo {
  WindowId window = kNoWindow;
  ProcessId pid = 0;         // as window_pid() reports it
  bool visible = false;      // shown or minimized (not withdrawn, not hidden)
  bool tool_window = false;  // WS_EX_TOOLWINDOW / utility or toolbar type
  std::string title;         // UTF-8, may be empty
  std::string class_name;    // window class (Windows) or window type (X11)
};

// window_pid(), is_shell_window() and window_class() of one window.
struct WindowFacts {
  ProcessId pid = 0;
  bool shell = false;
  std::string class_name;
};

// One monitor: its bounds, its work area (without panels and taskbars) and
// its effective DPI (96 = 100 %).
struct MonitorInfo {
  Rect bounds;
  Rect work_area;
  std::uint32_t dpi = 96;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Returns the window in front (the one receiving keyboard input), or
  // kNoWindow.
  virtual WindowId foreground_window() = 0;
  // Asks to bring `window` to the front. Returns true iff the request was
  // accepted (not that it has happened: poll foreground_window()).
  virtual bool set_foreground_window(WindowId window) = 0;

  // Returns true iff `window` still exists.
  virtual bool is_window(WindowId window) = 0;
  // Returns true iff `window`'s application does not respond to messages.
  virtual bool is_hung(WindowId window) = 0;
  // Returns true iff `window` is part of the desktop shell (desktop
  // background, taskbar, panels), which never counts as a paste target.
  virtual bool is_shell_window(WindowId window) = 0;
  // Returns the window class (or type) of `window`, or "" when unknown.
  virtual std::string window_class(WindowId window) = 0;
  // Returns the instance name of `window` (X11: WM_CLASS res_name, the
  // first of its two strings), or "" when unknown or the system has none.
  virtual std::string window_instance(WindowId /*window*/) { return {}; }

  // Returns what window_pid(), is_shell_window() and window_class() return
  // for `window`, asked for together (a backend may answer them in one
  // exchange with its server).
  virtual WindowFacts window_facts(WindowId window) {
    return {window_pid(window), is_shell_window(window), window_class(window)};
  }
  // Returns the id of the local process that owns `window`, or 0 when
  // unknown. Never a number the window's client merely claims for a process
  // of another user or one that does not exist here.
  virtual ProcessId window_pid(WindowId window) = 0;
  // Returns the id of this program's own process.
  virtual ProcessId own_pid() = 0;
  // Returns the full image path (UTF-8, invalid units replaced by U+FFFD)
  // of process `pid`, or nothing when it cannot be read.
  virtual std::optional<std::string> process_image_path(ProcessId pid) = 0;
  // Returns the integrity level of process `pid`, or nothing when the
  // process cannot be opened or its level cannot be read.
  virtual std::optional<std::uint32_t> process_integrity_level(ProcessId pid) = 0;
  // Returns this program's own integrity level, or nothing when unreadable.
  virtual std::optional<std::uint32_t> own_integrity_level() = 0;
  // Returns the application id of the sandbox process `pid` runs in (a
  // Flatpak app's "org.keepassxc.KeePassXC"), or nothing for a process
  // outside a sandbox or one that cannot be inspected.
  virtual std::optional<std::string> process_app_id(ProcessId /*pid*/) { return std::nullopt; }

  // Returns all top-level windows in z-order, topmost first.
  virtual std::vector<WindowInfo> top_level_windows() = 0;

  // Returns the monitor nearest to `window`, or nothing when unknown.
  virtual std::optional<MonitorInfo> monitor_of_window(WindowId window) = 0;
  // Returns the monitor nearest to `point`, or nothing when unknown.
  virtual std::optional<MonitorInfo> monitor_of_point(Point point) = 0;
  // Returns the mouse pointer's position, or nothing when unreadable.
  virtual std::optional<Point> cursor_position() = 0;
};

}  // namespace pelta::platform
