// PlanPorts: the choice of a desktop backend, from the session's facts.
#include "platform/session/port_plan.h"

#include "platform/clipboard.h"
#include "platform/copied_only_keyboard.h"

namespace pelta::platform::session {
namespace {

constexpr const char* kPortalKeysLine = "with your consent (desktop portal)";
constexpr const char* kPortalHotkeyLine = "set in the desktop";

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool offers_data_control(const SessionFacts& f) {
  return f.wayland_reachable &&
         (f.has_global(kGlobalExtDataControl) || f.has_global(kGlobalWlrDataControl));
}

// The compositor's name ("sway", "KDE Plasma", "GNOME", or what the
// session calls itself).
std::string wayland_desktop_name(const SessionFacts& f) {
  if (!f.sway_socket.empty()) return "sway";
  if (contains(f.current_desktop, "KDE")) return "KDE Plasma";
  if (contains(f.current_desktop, "GNOME")) return "GNOME";
  return f.current_desktop.empty() ? "Wayland" : f.current_desktop;
}

// The session as shown with the first choice of each port.
PortPlan finished(PortPlan plan) {
  plan.session = session_with(plan, plan.keyboards.front(), plan.hotkeys.front());
  return plan;
}

PortPlan x11_plan(const SessionFacts& f) {
  PortPlan plan;
  if (f.x_display.empty()) {
    plan.error = "no X display: set DISPLAY to a running X server (or try xvfb-run)";
    return plan;
  }
  plan.keyboards = {{KeyboardVia::kXTest, "yes", ""}};
  plan.hotkeys = {{HotkeysVia::kXGrab, "yes", ""}};
  plan.capture_line = plan.sources_line = "yes";
  plan.session.desktop = "X11";
  if (!f.wayland_display.empty()) {
    // XWayland: the X11 ports see only what the compositor passes on to
    // X11 clients; GNOME passes every copy.
    const std::string desktop = wayland_desktop_name(f);
    const std::string x11_only = "X11 apps only";
    plan.xwayland = true;
    plan.keyboards[0].line = x11_only;
    plan.hotkeys[0].line = "over X11 apps only";
    plan.capture_line = desktop == "GNOME" ? "yes" : x11_only;
    plan.sources_line = x11_only;
    plan.session.desktop = desktop + " (XWayland)";
  }
  return finished(std::move(plan));
}

PortPlan wayland_plan(const SessionFacts& f) {
  PortPlan plan;
  plan.toolkit = Toolkit::kWayland;
  plan.clipboard = ClipboardVia::kWaylandDataControl;
  plan.desktop = DesktopVia::kWayland;
  if (f.has_global(kGlobalForeignToplevels)) {
    plan.window_list = WindowList::kForeignToplevels;
  } else if (f.has_global(kGlobalPlasmaWindows)) {
    plan.window_list = WindowList::kPlasmaWindows;
  }
  // KWin announces its restricted globals only to the programs it grants
  // them to (X-KDE-Wayland-Interfaces in the installed .desktop file).
  const bool kwin = f.has_global(kGlobalKwinOutputDevice);

  if (f.has_global(kGlobalVirtualKeyboard))
    plan.keyboards.push_back({KeyboardVia::kVirtualKeyboard, "yes", ""});
  if (f.has_global(kGlobalKwinFakeInput)) {
    plan.keyboards.push_back({KeyboardVia::kKwinFakeInput, "yes (KWin fake input)", ""});
  }
  if (f.portal_remote_desktop)
    plan.keyboards.push_back({KeyboardVia::kPortal, kPortalKeysLine, ""});
  if (kwin) {
    plan.keyboards.push_back({KeyboardVia::kCopiedOnly, "no (KWin did not grant its fake input)",
                              kKwinRefusedPasteKeysReason});
  } else {
    plan.keyboards.push_back({KeyboardVia::kCopiedOnly, "no", kNoPasteKeysReason});
  }

  if (f.portal_global_shortcuts) {
    plan.hotkeys.push_back({HotkeysVia::kPortal, kPortalHotkeyLine, ""});
  }
  if (!f.sway_socket.empty()) {
    plan.hotkeys.push_back({HotkeysVia::kSwayBinding, "set in sway", ""});
  } else if (f.kde_shortcuts) {
    plan.hotkeys.push_back({HotkeysVia::kKGlobalAccel, "set in KDE", ""});
  }
  const std::string command = show_popup_command(f.program);
  plan.hotkeys.push_back({HotkeysVia::kManual, "bind \"" + command + "\"", command});

  plan.capture_line = "yes";
  plan.sources_line = plan.window_list == WindowList::kNone ? "no" : "yes";
  if (plan.window_list == WindowList::kNone && kwin) {
    plan.sources_line =
        "no (KWin did not grant its window list): while apps are excluded, no copy is recorded";
  }
  SessionInfo& s = plan.session;
  s.desktop = wayland_desktop_name(f);
  // KWin's list names each window's process; sway's tree does for the
  // foreign-toplevel list.
  s.window_identity = plan.window_list == WindowList::kPlasmaWindows ||
                      (plan.window_list == WindowList::kForeignToplevels && !f.sway_socket.empty());
  s.window_list_withheld = kwin && plan.window_list == WindowList::kNone;
  s.window_class_is_app_id = true;
  return finished(std::move(plan));
}

// GNOME on Wayland: mutter offers no clipboard protocol of its own but
// passes every copy on to X11 clients, so the clipboard and the window in
// front come from XWayland's display while GTK draws on Wayland.
PortPlan gnome_plan(const SessionFacts& f) {
  PortPlan plan;
  plan.toolkit = Toolkit::kWayland;
  plan.clipboard = ClipboardVia::kX11;
  plan.desktop = DesktopVia::kGnome;
  // Most readers here are Wayland programs behind mutter's bridge.
  plan.fetch_settle = kPipedReaderSettle;
  if (f.portal_remote_desktop)
    plan.keyboards.push_back({KeyboardVia::kPortal, kPortalKeysLine, ""});
  plan.keyboards.push_back(
      {KeyboardVia::kCopiedOnly, "no (copied only: press Ctrl+V to paste)", kNoPasteKeysReason});
  if (f.portal_global_shortcuts) {
    plan.hotkeys.push_back({HotkeysVia::kPortal, kPortalHotkeyLine, ""});
  }
  plan.hotkeys.push_back({HotkeysVia::kGnomeShortcut, f.gnome_shortcut, ""});
  plan.capture_line = "yes (through XWayland)";
  plan.sources_line = "X11 apps only";
  plan.session.desktop = "GNOME";
  // Wayland windows carry no process: the stand-in target has none.
  plan.session.window_identity = false;
  return finished(std::move(plan));
}

PortPlan error_plan(std::string error) {
  PortPlan plan;
  plan.error = std::move(error);
  return plan;
}

}  // namespace

PortPlan PlanPorts(const SessionFacts& f) {
  const std::string& forced = f.forced_backend;
  if (!forced.empty() && forced != "x11" && forced != "wayland" && forced != "gnome") {
    return error_plan("PELTA_BACKEND is \"" + forced +
                      "\": set it to x11, wayland or gnome, or leave it unset");
  }
  if (forced == "x11") return x11_plan(f);
  const bool gnome_wayland =
      contains(f.current_desktop, "GNOME") && !f.wayland_display.empty() && !f.x_display.empty();
  if (forced == "gnome" || (forced.empty() && gnome_wayland && !offers_data_control(f))) {
    return gnome_plan(f);
  }
  if (offers_data_control(f) && (forced == "wayland" || !f.wayland_display.empty())) {
    return wayland_plan(f);
  }
  if (forced == "wayland") {
    return error_plan(
        "no usable Wayland display: set WAYLAND_DISPLAY to a compositor that offers clipboard "
        "access (PELTA_BACKEND=wayland)");
  }
  return x11_plan(f);
}

SessionInfo session_with(const PortPlan& plan, const KeyboardChoice& keyboard,
                         const HotkeysChoice& hotkeys) {
  SessionInfo session = plan.session;
  session.capabilities = {{"Capture", plan.capture_line},
                          {"Paste keys", keyboard.line},
                          {"Hotkey", hotkeys.line},
                          {"Source apps", plan.sources_line}};
  session.manual_hotkey_command = hotkeys.via == HotkeysVia::kManual ? hotkeys.command : "";
  return session;
}

std::string session_line(const SessionInfo& session) {
  std::string line = "session: " + session.desktop;
  const char* separator = " — ";
  for (const Capability& c : session.capabilities) {
    line += separator + c.label + ": " + c.value;
    separator = "; ";
  }
  return line;
}

std::string show_popup_command(const std::string& program) { return program + " --show-popup"; }

}  // namespace pelta::platform::session
