// GnomeDesktop: the Desktop port of a GNOME Wayland session, on top of the
// X11 desktop of XWayland's display.
//
// Mutter tells X11 clients only about X11 windows: the active window is
// known when it is an XWayland client and unknown otherwise. An unknown
// active window becomes one stand-in "other application" window, valid as
// a paste target whenever it is not one of this program's own (Wayland)
// windows: hiding the popup hands the keyboard back to it, so bringing it
// to the front asks nothing of the compositor. The compositor's own X11
// windows (mutter's bridge owns the clipboard of every copy made in a
// Wayland program) name no process: their copies' source is unknown.
//
// Processes are this machine's, read from /proc as on every Linux desktop.
//
// Thread safety: as the wrapped Desktop; `own_window_focused` is called
// from any thread and must be safe there.
#pragma once

#include <functional>

#include "platform/linux/process_facts.h"

namespace pelta::platform::gnome {

// The stand-in for the Wayland window in front (above every X window id,
// which X limits to 29 bits).
inline constexpr WindowId kOtherAppWindow = 0x7fff'fff0;
// This program's own windows while one of them has the keyboard.
inline constexpr WindowId kOwnAppWindow = 0x7fff'fff1;

class GnomeDesktop final : public LinuxDesktop {
 public:
  // `x11` outlives this object; `own_window_focused` answers whether one
  // of this program's windows has the keyboard; `compositor_pid` is the
  // compositor's process (0: unknown).
  GnomeDesktop(Desktop& x11, std::function<bool()> own_window_focused,
               ProcessId compositor_pid = 0);

  WindowId foreground_window() override;
  bool set_foreground_window(WindowId window) override;
  bool is_window(WindowId window) override;
  bool is_hung(WindowId window) override;
  bool is_shell_window(WindowId window) override;
  WindowFacts window_facts(WindowId window) override;
  std::vector<WindowInfo> top_level_windows() override;
  std::optional<MonitorInfo> monitor_of_window(WindowId window) override;
  std::optional<MonitorInfo> monitor_of_point(Point point) override;
  std::optional<Point> cursor_position() override;

 private:
  static bool stand_in(WindowId window) {
    return window == kOtherAppWindow || window == kOwnAppWindow;
  }
  // The monitor under the pointer, else the first one X11 knows.
  std::optional<MonitorInfo> pointer_monitor();

  Desktop& x11_;
  std::function<bool()> own_window_focused_;
  const ProcessId compositor_pid_;
};

}  // namespace pelta::platform::gnome
