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

std::string GnomeDesktop::window_class(WindowId window) {
  return stand_in(window) ? std::string() : x11_.window_class(window);
}

std::string GnomeDesktop::window_instance(WindowId window) {
  return stand_in(window) ? std::string() : x11_.window_instance(window);
}

ProcessId GnomeDesktop::window_pid(WindowId window) {
  if (window == kOwnAppWindow) return x11_.own_pid();
  if (window == kOtherAppWindow) return 0;
  const ProcessId pid = x11_.window_pid(window);
  // The compositor relays another program's copy: not its source.
  return pid != 0 && pid == compositor_pid_ ? 0 : pid;
}

ProcessId GnomeDesktop::own_pid() { return x11_.own_pid(); }

std::optional<std::string> GnomeDesktop::process_image_path(ProcessId pid) {
  return x11_.process_image_path(pid);
}

std::optional<std::uint32_t> GnomeDesktop::process_integrity_level(ProcessId pid) {
  return x11_.process_integrity_level(pid);
}

std::optional<std::uint32_t> GnomeDesktop::own_integrity_level() {
  return x11_.own_integrity_level();
}

std::optional<std::string> GnomeDesktop::process_app_id(ProcessId pid) {
  return x11_.process_app_id(pid);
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
