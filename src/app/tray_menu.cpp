// Tray icon states, menu and handlers.
#include "app/tray_menu.h"

#include <string>

#include "app/settings_window.h"
#include "app/status_commands.h"
#include "app/tray_icons.h"
#include "base/log.h"
#include "platform/shell.h"
#include "popup/popup.h"
#include "state/status.h"

namespace pelta::app {
namespace {

// A refresh that keeps losing races gives up; the next one tries again.
constexpr int kMaxTrayRefreshPasses = 8;

}  // namespace

TrayState tray_state(bool consent_given, bool recording) {
  if (!consent_given) {
    return {paused_icon_png(), "Pelta — recording off (setup needed)", "Start recording…"};
  }
  if (recording) return {recording_icon_png(), "Pelta — recording", "Pause recording"};
  return {paused_icon_png(), "Pelta — recording paused", "Resume recording"};
}

std::vector<platform::TrayMenuItem> tray_menu_items() {
  return {
      {std::string(kTrayItemOpen), "Open Pelta"},
      {std::string(kTrayItemToggle), "Pause recording"},
      {std::string(kTrayItemSettings), "Settings…"},
      {std::string(kTraySeparatorId), ""},
      {std::string(kTrayItemQuit), "Quit Pelta"},
  };
}

Status build_tray(AppContext& ctx) {
  auto created = ctx.platform.tray.create(
      recording_icon_png(), kTrayInitialTooltip, tray_menu_items(),
      [&ctx](std::string_view item_id) { on_tray_menu_item(ctx, item_id); },
      [&ctx](platform::TrayIconEvent event) { on_tray_icon_event(ctx, event); });
  if (!created.ok()) return created;
  refresh_tray(ctx);
  return {};
}

void refresh_tray(AppContext& ctx) {
  platform::Tray& tray = ctx.platform.tray;
  // Refreshes may run on several threads at once and finish in any order.
  // Each one checks after writing that the state it showed is still
  // current and writes again if not, so the last one leaves the tray right.
  StatusRecord status = status_snapshot(ctx.state);
  for (int pass = 0; pass < kMaxTrayRefreshPasses; ++pass) {
    if (!tray.exists()) return;
    const TrayState state = tray_state(status.consent_given, status.recording);
    // Each call may fail on its own; the next refresh tries again.
    (void)tray.set_icon(state.icon_png);
    (void)tray.set_tooltip(state.tooltip);
    (void)tray.set_item_text(kTrayItemToggle, state.toggle_text);
    const StatusRecord now = status_snapshot(ctx.state);
    if (now.consent_given == status.consent_given && now.recording == status.recording) return;
    status = now;
  }
}

void on_tray_menu_item(AppContext& ctx, std::string_view item_id) {
  if (item_id == kTrayItemOpen) {
    // The menu was in front, so the popup opens in copy mode.
    show_popup(ctx, true);
  } else if (item_id == kTrayItemToggle) {
    auto switched = set_recording_mode(ctx, !ctx.state.recording.load());
    if (!switched.ok()) {
      log_line("tray toggle failed: " + switched.message());
      // Usually missing consent, which is given in the settings window.
      open_settings_window(ctx);
    }
  } else if (item_id == kTrayItemSettings) {
    open_settings_window(ctx);
  } else if (item_id == kTrayItemQuit) {
    quit_app(ctx);
  }
}

void quit_app(AppContext& ctx) {
  ctx.platform.tray.remove();
  ctx.platform.shell.exit(kQuitExitStatus);
}

void on_tray_icon_event(AppContext& ctx, platform::TrayIconEvent event) {
  if (event == platform::TrayIconEvent::kLeftClickUp) show_popup(ctx, true);
}

}  // namespace pelta::app
