// PortPlan: which implementation serves each port in this session, and
// what the settings window's "This desktop" says about it. PlanPorts() is
// the one place that chooses a desktop backend; it reads nothing but its
// argument, so every session the program knows is a row of its tests.
//
// Where an implementation may still fail to start (a D-Bus service that
// stops answering, a grant the compositor takes back), the plan lists the
// alternatives in order and the assembly takes the first that starts; the
// last one always does. The lines of "This desktop" follow the one taken.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/session.h"
#include "platform/session/session_facts.h"

namespace pelta::platform::session {

// The windowing system GTK draws the windows on.
enum class Toolkit { kX11, kWayland };
// Whose selection the Clipboard and ListenerHost follow.
enum class ClipboardVia { kX11, kWaylandDataControl };
// What serves the Desktop port: EWMH on X11, the compositor's window list
// on Wayland, or GNOME's stand-in windows over XWayland's display.
enum class DesktopVia { kX11, kWayland, kGnome };
// Where the Wayland desktop reads the window list from.
enum class WindowList { kNone, kForeignToplevels, kPlasmaWindows };
enum class KeyboardVia { kXTest, kVirtualKeyboard, kKwinFakeInput, kPortal, kCopiedOnly };
enum class HotkeysVia { kXGrab, kPortal, kKGlobalAccel, kSwayBinding, kGnomeShortcut, kManual };

struct KeyboardChoice {
  KeyboardVia via = KeyboardVia::kCopiedOnly;
  // The "Paste keys" line while this one serves.
  std::string line;
  // kCopiedOnly: why a paste stays copied, as the popup tells the user.
  std::string copied_only_reason;
  bool operator==(const KeyboardChoice&) const = default;
};

struct HotkeysChoice {
  HotkeysVia via = HotkeysVia::kManual;
  // The "Hotkey" line while this one serves.
  std::string line;
  // kManual: the command the user binds in the desktop's own settings.
  std::string command;
  bool operator==(const HotkeysChoice&) const = default;
};

struct PortPlan {
  // Set when no backend can run here: the one line the program prints.
  std::string error;
  Toolkit toolkit = Toolkit::kX11;
  ClipboardVia clipboard = ClipboardVia::kX11;
  DesktopVia desktop = DesktopVia::kX11;
  WindowList window_list = WindowList::kNone;
  // How long a read waits for a reader's pipe to settle (the Clipboard's
  // fetch_settle): longer where readers sit behind XWayland's bridge.
  std::chrono::milliseconds fetch_settle{0};
  // The X11 ports run in a Wayland session (through XWayland).
  bool xwayland = false;
  // In order of preference; never empty, the last always starts.
  std::vector<KeyboardChoice> keyboards;
  std::vector<HotkeysChoice> hotkeys;
  // The "Capture" and "Source apps" lines, which no fallback changes.
  std::string capture_line;
  std::string sources_line;
  // The session as the settings window shows it, with the lines of the
  // first keyboard and hotkey choices (session_with() for the others).
  SessionInfo session;

  bool operator==(const PortPlan&) const = default;
};

// The plan for the session `facts` describe.
PortPlan PlanPorts(const SessionFacts& facts);

// `plan.session` with the lines of the keyboard and hotkey the assembly
// took, and the command to bind by hand where no program can set a
// shortcut.
SessionInfo session_with(const PortPlan& plan, const KeyboardChoice& keyboard,
                         const HotkeysChoice& hotkeys);

// "session: sway — Capture: yes; Paste keys: yes; …", the log's line.
std::string session_line(const SessionInfo& session);

// The command line a desktop binds to open the popup.
std::string show_popup_command(const std::string& program);

}  // namespace pelta::platform::session
