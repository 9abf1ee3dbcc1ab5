// SessionFacts: what the desktop session offers, read once at start by the
// probe (session_probe.h) and nothing else: plain values, so the plan made
// from them (port_plan.h) is a pure function that tests write out by hand.
#pragma once

#include <set>
#include <string>

namespace pelta::platform::session {

// The Wayland globals the plan looks for, by interface name.
inline constexpr const char* kGlobalExtDataControl = "ext_data_control_manager_v1";
inline constexpr const char* kGlobalWlrDataControl = "zwlr_data_control_manager_v1";
inline constexpr const char* kGlobalVirtualKeyboard = "zwp_virtual_keyboard_manager_v1";
inline constexpr const char* kGlobalKwinFakeInput = "org_kde_kwin_fake_input";
inline constexpr const char* kGlobalForeignToplevels = "zwlr_foreign_toplevel_manager_v1";
inline constexpr const char* kGlobalPlasmaWindows = "org_kde_plasma_window_management";
// Announced by KWin alone: its restricted globals (fake input, the window
// list) are missing here only because KWin withheld them.
inline constexpr const char* kGlobalKwinOutputDevice = "kde_output_device_v2";

struct SessionFacts {
  // $PELTA_BACKEND: "x11", "wayland" or "gnome" forces that backend; any
  // other value (or none) leaves the choice to the facts below.
  std::string forced_backend;
  // $XDG_CURRENT_DESKTOP ("KDE", "GNOME", "ubuntu:GNOME", "sway", …).
  std::string current_desktop;
  // The X display ($DISPLAY) and the Wayland display ($WAYLAND_DISPLAY)
  // as named; "" when unset.
  std::string x_display;
  std::string wayland_display;
  // True when the Wayland compositor answered; its globals by interface
  // name (empty when it did not, or none was asked).
  bool wayland_reachable = false;
  std::set<std::string> wayland_globals;
  // sway's IPC socket ($SWAYSOCK); "" when unset.
  std::string sway_socket;
  // KDE's shortcut service (kglobalaccel) runs on the session bus.
  bool kde_shortcuts = false;
  // What the desktop portals offer on the session bus.
  bool portal_remote_desktop = false;
  bool portal_global_shortcuts = false;
  // GNOME's custom shortcut for the popup as the user set it ("Super+V",
  // "none set", …): the Hotkey line where it carries the hotkey.
  std::string gnome_shortcut;
  // The program the desktop runs for a shortcut (this executable).
  std::string program = "pelta";

  bool has_global(const char* interface) const { return wayland_globals.count(interface) != 0; }
  bool operator==(const SessionFacts&) const = default;
};

}  // namespace pelta::platform::session
