// GnomeDesktop: X11 windows as X11 reports them, the rest as stand-ins.
#include "platform/gnome/gnome_desktop.h"

#include <utility>

namespace pelta::platform::gnome {

GnomeDesktop::GnomeDesktop(Desktop& x11, std::function<bool()> own_window_focused,
                           ProcessId compositor_pid)
    : x11_(x11),
      own_window_focused_(std::move(own_window_focused)),
      compositor_pid_(compositor_pid) {}

WindowId GnomeDesktop::foreground_window() {
  if (own_window_focused_ && own_window_focused_()) return kOwnAppWindow;
  // Mutter names the active window to X11 clients only when it is one of
  // theirs; otherwise a Wayland program has the keyboard.
  const WindowId x11_window = x11_.foreground_window();
  return x11_window != kNoWindow ? x11_window : kOtherAppWindow;
}

bool GnomeDesktop::set_foreground_window(WindowId window) {
  // The Wayland window in front gets the keyboard back when the popup
  // hides; our own windows are never a target.
  if (window == kOtherAppWindow) return true;
  if (window == kOwnAppWindow) return false;
  return x11_.set_foreground_window(window);
}

bool GnomeDesktop::is_window(WindowId window) { return stand_in(window) || x11_.is_window(window); }

bool GnomeDesktop::is_hung(WindowId window) { return !stand_in(window) && x11_.is_hung(window); }

bool GnomeDesktop::is_shell_window(WindowId window) {
  return !stand_in(window) && x11_.is_shell_window(window);
}

WindowFacts GnomeDesktop::window_facts(WindowId window) {
  if (window == kOwnAppWindow) return with_process_facts({.pid = own_pid()});
  if (window == kOtherAppWindow) return {};
  WindowFacts facts = x11_.window_facts(window);
  // The compositor relays another program's copy: not its source.
  if (facts.pid != 0 && facts.pid == compositor_pid_) {
    facts.pid = 0;
    facts.executable.reset();
    facts.app_id.reset();
  }
  return facts;
}

std::vector<WindowInfo> GnomeDesktop::top_level_windows() { return x11_.top_level_windows(); }

std::optional<MonitorInfo> GnomeDesktop::pointer_monitor() {
  // XWayland follows the pointer only over its own windows: a position
  // that is stale still names a monitor, which is all the popup wishes.
  const std::optional<Point> cursor = x11_.cursor_position();
  return x11_.monitor_of_point(cursor.value_or(Point{}));
}

std::optional<MonitorInfo> GnomeDesktop::monitor_of_window(WindowId window) {
  return stand_in(window) ? pointer_monitor() : x11_.monitor_of_window(window);
}

std::optional<MonitorInfo> GnomeDesktop::monitor_of_point(Point point) {
  return x11_.monitor_of_point(point);
}

std::optional<Point> GnomeDesktop::cursor_position() { return x11_.cursor_position(); }

}  // namespace pelta::platform::gnome
