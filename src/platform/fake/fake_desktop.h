// FakeDesktop: an in-memory desktop of windows, processes and monitors with
// knobs for tests: hung or closed windows, integrity levels, a foreground
// window that follows set_foreground_window() (or refuses to), and focus
// changes scheduled on the fake clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/fake/fake_clock.h"

namespace pelta::platform {

// What a test says about a new window.
struct FakeWindowSpec {
  ProcessId pid = 0;
  std::string title;
  std::string class_name = "FakeWindowClass";
  std::string instance_name;  // WM_CLASS res_name on X11; "" = none
  bool visible = true;
  bool tool_window = false;
  bool shell = false;  // desktop or taskbar
  Rect rect{100, 100, 800, 600};
};

// Thread-safe. is_hung() takes fake time, as X11's _NET_WM_PING round trip
// does: an answering window costs the round trip, a hung one the deadline.
class FakeDesktop final : public Desktop {
 public:
  static constexpr ProcessId kOwnPid = 4242;
  // X11's: a ping answered at once, and the deadline of an unanswered one.
  static constexpr std::chrono::milliseconds kDefaultPingRoundTrip{1};
  static constexpr std::chrono::milliseconds kDefaultPingDeadline{2000};

  explicit FakeDesktop(FakeClock& clock);

  // Port.
  WindowId foreground_window() override;
  bool set_foreground_window(WindowId window) override;
  bool is_window(WindowId window) override;
  bool is_hung(WindowId window) override;
  bool is_shell_window(WindowId window) override;
  WindowFacts window_facts(WindowId window) override;
  ProcessId own_pid() override { return kOwnPid; }
  std::optional<std::string> process_image_path(ProcessId pid) override;
  std::optional<std::uint32_t> process_integrity_level(ProcessId pid) override;
  std::optional<std::uint32_t> own_integrity_level() override;
  std::optional<std::string> process_app_id(ProcessId pid) override;
  std::vector<WindowInfo> top_level_windows() override;
  std::optional<MonitorInfo> monitor_of_window(WindowId window) override;
  std::optional<MonitorInfo> monitor_of_point(Point point) override;
  std::optional<Point> cursor_position() override;

  // --- Knobs for tests ---

  // Adds a process; `path` or `integrity` absent = unreadable.
  void AddProcess(ProcessId pid, std::optional<std::string> path,
                  std::optional<std::uint32_t> integrity = kIntegrityMedium);
  // Puts process `pid` into the sandbox of application `app_id`.
  void SetAppId(ProcessId pid, std::string app_id);
  // Adds a window on top of the z-order and returns its id.
  WindowId AddWindow(const FakeWindowSpec& spec);
  // Adds a window with a known id (the shell's own windows).
  void AddWindowWithId(WindowId window, const FakeWindowSpec& spec);
  // Convenience: a process with `path` and one visible window in front.
  WindowId AddAppWindow(ProcessId pid, const std::string& path, const std::string& title);
  void CloseWindow(WindowId window);
  void SetHung(WindowId window, bool hung = true);
  // The fake time is_hung() advances the clock by: `round_trip` for a
  // window that answers (or does not exist), `deadline` for a hung one.
  void SetPingTimes(std::chrono::milliseconds round_trip, std::chrono::milliseconds deadline);
  void SetVisible(WindowId window, bool visible);
  void SetForeground(WindowId window);
  // set_foreground_window() is ignored while refusing is on.
  void RefuseForeground(bool refuse);
  // set_foreground_window() takes effect `delay` later (fake time).
  void SetForegroundDelay(std::chrono::milliseconds delay);
  // `window` takes the focus once the fake clock reaches now + `delay`.
  void ScheduleForeground(WindowId window, std::chrono::milliseconds delay);
  void SetOwnIntegrity(std::optional<std::uint32_t> level);
  void AddMonitor(const MonitorInfo& monitor);
  void SetCursor(std::optional<Point> point);
  // Every window passed to set_foreground_window(), in order.
  std::vector<WindowId> foreground_requests();
  // How many times window_facts() was asked.
  std::size_t window_facts_calls();

 private:
  struct Window {
    FakeWindowSpec spec;
    bool hung = false;
  };
  struct Scheduled {
    std::chrono::steady_clock::time_point at;
    WindowId window;
  };
  void ApplyScheduled();        // REQUIRES: mutex_ held
  void Raise(WindowId window);  // to the top of the z-order; REQUIRES: mutex_ held
  std::optional<MonitorInfo> NearestMonitor(Point point);  // REQUIRES: mutex_ held

  FakeClock& clock_;
  std::mutex mutex_;
  std::map<WindowId, Window> windows_;
  std::vector<WindowId> z_order_;  // topmost first
  struct Process {
    std::optional<std::string> path;
    std::optional<std::uint32_t> integrity;
    std::optional<std::string> app_id;
  };
  std::map<ProcessId, Process> processes_;
  WindowId foreground_ = kNoWindow;
  std::vector<Scheduled> scheduled_;
  bool refuse_foreground_ = false;
  std::chrono::milliseconds foreground_delay_{0};
  std::chrono::milliseconds ping_round_trip_ = kDefaultPingRoundTrip;
  std::chrono::milliseconds ping_deadline_ = kDefaultPingDeadline;
  std::optional<std::uint32_t> own_integrity_ = kIntegrityMedium;
  std::vector<MonitorInfo> monitors_;
  std::optional<Point> cursor_ = Point{10, 10};
  std::vector<WindowId> foreground_requests_;
  WindowId next_window_ = 0x10000;
  std::size_t window_facts_calls_ = 0;
};

}  // namespace pelta::platform
