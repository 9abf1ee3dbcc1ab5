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

#include <xcb/randr.h>
#include <xcb/res.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
  // Each query below is split in two where several share a round trip:
  // ask_* sends the requests, *_reply waits for the answers (each asked
  // request answered once). REQUIRES: mutex_ held, for all of them.
  xcb_get_property_cookie_t ask_window_types(xcb_window_t window);
  std::vector<std::string> window_types(xcb_window_t window);
  static bool is_shell_type(const std::vector<std::string>& types);
  // The owner's pid as window_facts() reports it.
  struct PidRequests {
    xcb_res_query_client_ids_cookie_t ids;
    xcb_get_property_cookie_t claim;  // _NET_WM_PID
  };
  PidRequests ask_pid(xcb_window_t window);
  ProcessId pid_reply(const PidRequests& asked);
  ProcessId resolve_pid(xcb_window_t window);
  // WM_CLASS's strings ("instance\0Class\0"); empty when unset.
  static std::vector<std::string> wm_class_strings(const std::optional<PropertyValue>& value);
  static std::string class_of(const std::vector<std::string>& names);
  // _NET_WM_NAME, else WM_NAME; "" when neither is set.
  std::string title(xcb_window_t window);
  // The monitors with their work areas and the scale.
  struct MonitorRequests {
    xcb_get_property_cookie_t resources;  // RESOURCE_MANAGER, for Xft.dpi
    xcb_randr_get_monitors_cookie_t monitors;
    xcb_get_property_cookie_t work_area;
  };
  MonitorRequests ask_monitors();
  std::vector<MonitorInfo> monitors_reply(const MonitorRequests& asked);
  static std::uint32_t dpi_of(const std::optional<PropertyValue>& resources);
  static std::optional<MonitorInfo> nearest_monitor(const std::vector<MonitorInfo>& all,
                                                    Point point);

  std::mutex mutex_;
  std::unique_ptr<XConnection> conn_;
  xcb_window_t time_window_ = 0;  // for server timestamps
};

}  // namespace pelta::platform::x11
