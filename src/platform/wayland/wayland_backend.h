// WaylandBackend: the Wayland ports of the desktop backend (Clipboard,
// ListenerHost, Desktop, Keyboard, Hotkeys) on one compositor, for the
// platform factory that combines them with the GTK ports, and the facts
// about the session the settings window shows. Includes no Wayland header.
//
// Threads: "wl-selection" (follows the clipboard, serves the program's
// own writes) and "wl-toplevels" (the window and output lists); the
// ListenerHost's loop runs on whichever thread calls run().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/hotkeys.h"
#include "platform/keyboard.h"
#include "platform/listener_host.h"
#include "platform/session.h"

namespace pelta::platform::wayland {

struct WaylandOptions {
  // Wayland display name; "" uses $WAYLAND_DISPLAY.
  std::string display;
  // The program the desktop runs for the shortcut (this executable).
  std::string program;
  // Runs a task on the UI thread (hotkey presses go there); empty: on the
  // thread that received them.
  std::function<void(std::function<void()>)> post_to_ui;
};

// What works in this session, for the log and the settings window.
struct WaylandSession {
  std::string clipboard_protocol;  // "ext_data_control_v1" / "zwlr_data_control_v1"
  bool paste_keys = false;         // a virtual keyboard or KWin's fake input was granted
  std::string paste_keys_via;      // "KWin fake input" when that carries them, else ""
  std::string hotkey_binder;       // "sway", "KDE", or "" when the user binds the command
  std::string show_popup_command;  // what to bind ("/usr/bin/pelta --show-popup")
  bool source_apps = false;        // the active window is known
  bool window_pids = false;        // windows' processes are known
  std::string toplevel_protocol;   // where the window list comes from ("" = none)
  bool kwin = false;               // KWin: fake input and the window list need its grant
};

// The settings window's "what works here" lines for `session`
// ("Paste keys: yes (KWin fake input)", "Hotkey: set in KDE", …). Where
// KWin withheld a grant, the line says so; without its window list, that
// copies are not recorded while apps are excluded.
std::vector<Capability> session_capabilities(const WaylandSession& session);

class WaylandBackend {
 public:
  // Connects and starts the threads. Fails when the compositor offers no
  // clipboard access; a missing virtual keyboard or toplevel list leaves
  // those ports without effect (the session says so).
  static Result<std::unique_ptr<WaylandBackend>> Create(WaylandOptions options);
  ~WaylandBackend();

  Clipboard& clipboard();
  ListenerHost& listener_host();
  Desktop& desktop();
  Keyboard& keyboard();
  Hotkeys& hotkeys();
  const WaylandSession& session() const;

  struct Parts;
  // For the backend's own tests (declared in wayland_parts.h).
  Parts& parts() { return *parts_; }

 private:
  explicit WaylandBackend(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// The copied-only reason of a paste where KWin did not grant its fake
// input to this program.
inline constexpr const char* kKwinRefusedPasteKeysReason =
    "KWin didn't grant Pelta its fake input, so it can't type the paste keys (KWin grants it to "
    "the installed Pelta only).";

// The compositor's name for the log and the settings window ("sway",
// "KDE Plasma", "GNOME", or what $XDG_CURRENT_DESKTOP says).
std::string wayland_desktop_name();

// True iff `display` ("" = $WAYLAND_DISPLAY) names a compositor that
// answers and offers clipboard access (a data-control protocol): where it
// does not (GNOME), the X11 backend through XWayland sees more.
bool wayland_clipboard_offered(const std::string& display);

}  // namespace pelta::platform::wayland
