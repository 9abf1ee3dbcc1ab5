// The tray icon and its menu: the three recording states (icon, tooltip,
// "toggle" text), building the tray at start-up, and the menu and icon
// handlers.
//
// Threading: build_tray at start-up on the UI thread; refresh_tray from any
// thread (the Tray port carries the work to the UI thread); the handlers run
// on the UI thread. The handlers keep a reference to the AppContext, which
// lives until the process ends.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/tray.h"
#include "state/context.h"

namespace pelta::app {

inline constexpr std::string_view kTrayItemOpen = "open";
inline constexpr std::string_view kTrayItemToggle = "toggle";
inline constexpr std::string_view kTrayItemSettings = "settings";
inline constexpr std::string_view kTrayItemQuit = "quit";
// The separator between "settings" and "quit".
inline constexpr std::string_view kTraySeparatorId = "";
inline constexpr std::string_view kTrayInitialTooltip = "Pelta";
inline constexpr int kQuitExitStatus = 0;

// What the tray shows in one recording state.
struct TrayState {
  std::span<const std::uint8_t> icon_png;
  std::string_view tooltip;
  std::string_view toggle_text;
};

// The state for the status fields "consentGiven" and "recording":
//   consent, recording    → recording icon, "Pelta — recording", "Pause recording"
//   consent, not recording → paused icon, "Pelta — recording paused", "Resume recording"
//   no consent            → paused icon, "Pelta — recording off (setup needed)",
//                           "Start recording…"
TrayState tray_state(bool consent_given, bool recording);

// The menu in order: "Open Pelta", "Pause recording", "Settings…", a
// separator (an item with an empty id and text), "Quit Pelta".
std::vector<platform::TrayMenuItem> tray_menu_items();

// Creates the icon with the recording image, the tooltip "Pelta", the menu
// and both handlers, then refresh_tray. A failure makes start-up fail.
Status build_tray(AppContext& ctx);

// Brings icon, tooltip and the "toggle" text in line with the current
// status. Does nothing while the icon does not exist; failures are ignored.
// Safe to run on several threads at once: the last refresh to finish shows
// the current state.
void refresh_tray(AppContext& ctx);

// Menu handler, by item id: "open" shows the popup (capturing the target),
// "toggle" flips recording (a refusal is logged as "tray toggle failed: …"
// and opens the settings window), "settings" opens the settings window,
// "quit" removes the icon and exits with status 0; other ids are ignored.
void on_tray_menu_item(AppContext& ctx, std::string_view item_id);

// Ends the program as "Quit Pelta" does: removes the icon and exits with
// status 0. Used by the tray's menu and by the settings window.
void quit_app(AppContext& ctx);

// Icon handler: a left click (on button release) shows the popup; every
// other icon event is ignored.
void on_tray_icon_event(AppContext& ctx, platform::TrayIconEvent event);

}  // namespace pelta::app
