// X11Desktop: the Desktop port from EWMH properties (active window,
// stacking order, window types), the X-Resource extension (the pid of the
// client that made a window; _NET_WM_PID only when it has no answer), /proc
// (image paths, effective uid as the integrity level: root = high, Flatpak
// application ids), RandR monitors with _NET_WORKAREA, and Xft.dpi for the
// scale.
//
// Thread safety: every method may be called from any thread; calls are
// serialised on the port's own connection.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/process_facts.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

class X11Desktop final : public LinuxDesktop {
 public:
  static Result<std::unique_ptr<X11Desktop>> Create(const std::string& display);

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
  explicit X11Desktop(std::unique_ptr<XConnection> conn);
  // REQUIRES: mutex_ held.
  std::vector<std::string> window_types(xcb_window_t window);
  // The owner's pid as window_facts() reports it. REQUIRES: mutex_ held.
  ProcessId resolve_pid(xcb_window_t window);
  // WM_CLASS's strings ("instance\0Class\0"); empty when unset.
  std::vector<std::string> wm_class(xcb_window_t window);
  // _NET_WM_NAME, else WM_NAME; "" when neither is set.
  std::string title(xcb_window_t window);
  std::vector<MonitorInfo> monitors();
  std::uint32_t dpi();

  std::mutex mutex_;
  std::unique_ptr<XConnection> conn_;
  xcb_window_t time_window_ = 0;  // for server timestamps
};

}  // namespace pelta::platform::x11
