// WaylandDesktop: the Desktop port from what a Wayland client may know.
// The toplevel list, the active window, app ids and titles, and
// activate() come from zwlr_foreign_toplevel_manager_v1, or on KWin (which
// has no such list) from org_kde_plasma_window_management, which names
// each window's pid too (plasma_windows.cpp); the monitors from wl_output
// with xdg_output's logical geometry. Window ids are numbers this port
// hands out per toplevel (never reused). Without KWin's list a window's
// pid comes from sway's window tree when sway runs, else it is unknown
// (0) and identity_known() says so. A window's class is its app id. The
// windows of KDE Plasma's shell (app id org.kde.plasmashell: desktop,
// panels) are shell windows. There is no pointer position and no "hung"
// test; the work area is the whole output. Processes are read from /proc
// as on every Linux desktop.
//
// Threads: the thread "wl-toplevels" owns its connection and keeps the
// lists; every method may be called from any thread.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/linux/process_facts.h"
#include "platform/sway/sway_ipc.h"
#include "platform/wayland/dispatch_thread.h"
#include "platform/wayland/wayland_connection.h"

namespace pelta::platform::wayland {

class WaylandDesktop final : public LinuxDesktop {
 public:
  // Where the window list comes from.
  enum class WindowList { kNone, kForeignToplevels, kPlasmaWindows };
  // Connects to `display` and reads the toplevels and outputs once. Works
  // without a window list too (then no window is ever in front).
  static Result<std::unique_ptr<WaylandDesktop>> Create(const std::string& display,
                                                        std::optional<sway::SwayIpc> sway,
                                                        WindowList list);
  ~WaylandDesktop() override;

  // True iff a toplevel protocol is there (foreground and activate work).
  bool follows_toplevels() const { return manager_ != nullptr || plasma_ != nullptr; }
  // True iff windows' pids are known (KWin's list, or sway's tree).
  bool knows_pids() const { return plasma_ != nullptr || (manager_ != nullptr && sway_); }
  // The protocol the window list comes from, for the log ("" when none).
  std::string toplevel_protocol() const;
  // True iff the compositor is KWin (it announces its own output
  // devices), which grants its window list and fake input only to the
  // installed program its .desktop file names.
  bool on_kwin() const;
  // Waits (at most `timeout`) until the window list holds every change the
  // compositor made before the call. The list follows its own connection:
  // a window that got the keyboard and copied at once may be in front in
  // the compositor but not yet in the list when its copy arrives on the
  // clipboard's connection. False when the compositor did not answer.
  bool catch_up(std::chrono::milliseconds timeout) { return thread_.sync(timeout); }
  // How many times sway's window tree was read (0 without sway).
  std::uint64_t sway_tree_reads() const { return sway_ ? sway_->tree_reads() : 0; }

  WindowId foreground_window() override;
  bool set_foreground_window(WindowId window) override;
  bool is_window(WindowId window) override;
  bool is_hung(WindowId window) override;
  bool is_shell_window(WindowId window) override;
  // One read of sway's window tree at most (for the pid).
  WindowFacts window_facts(WindowId window) override;
  std::vector<WindowInfo> top_level_windows() override;
  std::optional<MonitorInfo> monitor_of_window(WindowId window) override;
  std::optional<MonitorInfo> monitor_of_point(Point point) override;
  std::optional<Point> cursor_position() override;

  struct Toplevel {
    wl_proxy* handle = nullptr;
    bool plasma = false;  // an org_kde_plasma_window, else a wlr handle
    ProcessId pid = 0;    // named by KWin's list; 0 = ask sway's tree
    Rect geometry;        // KWin's list only: where the window is
    std::string title;
    std::string app_id;
    bool activated = false;
    bool pending_activated = false;
    bool closed = false;
    std::vector<wl_proxy*> outputs;
  };
  struct Output {
    wl_proxy* output = nullptr;
    wl_proxy* xdg = nullptr;
    Rect bounds;
    int scale = 1;
  };

 private:
  WaylandDesktop(std::unique_ptr<WaylandConnection> conn, std::optional<sway::SwayIpc> sway);
  std::vector<MonitorInfo> monitors();  // REQUIRES: mutex_ held
  ProcessId pid_from_tree(const Toplevel& toplevel,
                          const std::vector<sway::SwayWindow>& windows) const;

  friend struct ToplevelEvents;
  friend struct PlasmaWindowEvents;
  // Binds KWin's window list when offered (plasma_windows.cpp).
  void bind_plasma_windows();
  // Activates or destroys a window of KWin's list.
  static void activate_plasma_window(wl_proxy* handle);
  static void destroy_plasma_window(wl_proxy* handle);
  std::unique_ptr<WaylandConnection> conn_;
  std::optional<sway::SwayIpc> sway_;
  wl_proxy* seat_ = nullptr;
  wl_proxy* manager_ = nullptr;
  wl_proxy* xdg_manager_ = nullptr;
  wl_proxy* plasma_ = nullptr;
  DispatchThread thread_;

  std::mutex mutex_;
  WindowId next_id_ = 1;
  std::map<WindowId, Toplevel> toplevels_;
  std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace pelta::platform::wayland
