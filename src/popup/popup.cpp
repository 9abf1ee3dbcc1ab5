// Showing, hiding and placing the popup, and its window events.
#include "popup/popup.h"

#include <algorithm>
#include <mutex>

#include "base/log.h"
#include "platform/desktop.h"
#include "popup/popup_placement.h"
#include "state/events.h"
#include "state/settings_store.h"
#include "state/status.h"

namespace pelta::app {
namespace {

// Works out which window a paste should go to, and shows, hides and places the popup through the
// Shell and Desktop ports. The target lives in AppState: show_popup either replaces it or reuses
// it, place_popup picks the monitor from it, and set_preview reads it again to resize the popup.
// The popup_hide_requested flag ties showing to hiding, set by the first hide and cleared by the
// next show, so a focus loss and a hide command that arrive together cause one hide.
bool is_shell_class(std::string_view class_name) {
  return std::find(kShellWindowClasses.begin(), kShellWindowClasses.end(), class_name) !=
         kShellWindowClasses.end();
}

// Returns a copy, so the lock is released before the caller goes on to call a port.
PasteTarget stored_target(AppState& state) {
  std::lock_guard lock(state.popup_target_mutex);
  return state.popup_target;
}

}  // namespace

PasteTarget foreground_paste_target(AppContext& ctx) {
  platform::Desktop& desktop = ctx.platform.desktop;
  const platform::WindowId window = desktop.foreground_window();
  if (window == platform::kNoWindow) return {};
  const platform::WindowFacts facts = desktop.window_facts(window);
  // The window is still reported, but with valid false place_popup disregards it and follows the
  // mouse pointer.
  if (facts.pid == desktop.own_pid()) return {false, window};
  if (desktop.is_shell_window(window) || is_shell_class(facts.class_name)) {
    return {false, window};
  }
  return {true, window};
}

void show_popup(AppContext& ctx, bool capture) {
  platform::Shell& shell = ctx.platform.shell;
  if (!shell.window_exists(platform::kPopupLabel)) return;
  PasteTarget target;
  if (capture) {
    // Found before the lock is taken, since finding it calls the Desktop port.
    target = foreground_paste_target(ctx);
    std::lock_guard lock(ctx.state.popup_target_mutex);
    ctx.state.popup_target = target;
  } else {
    target = stored_target(ctx.state);
  }
  place_popup(ctx, target);
  log_timing("popup placed");
  // Sent before the window becomes visible, so the view is ready when seen.
  emit(shell, kPopupShown, target.valid);
  // If the flag stayed set from the last hide, the next hide_popup would return early and leave
  // the popup open.
  ctx.state.popup_hide_requested.store(false);
  shell.show_window(platform::kPopupLabel);
  shell.focus_window(platform::kPopupLabel);
}

void hide_popup(AppContext& ctx) {
  platform::Shell& shell = ctx.platform.shell;
  if (!shell.window_exists(platform::kPopupLabel)) return;
  if (!shell.window_visible(platform::kPopupLabel)) return;
  // The exchange lets one of several concurrent callers through. A second caller can still see the
  // window as visible while the first hide waits for the UI thread, and would otherwise emit
  // popup-hidden again.
  if (ctx.state.popup_hide_requested.exchange(true)) return;  // its hide is queued
  shell.hide_window(platform::kPopupLabel);
  emit(shell, kPopupHidden);
}

void place_popup(AppContext& ctx, PasteTarget target) {
  platform::Shell& shell = ctx.platform.shell;
  if (!shell.window_exists(platform::kPopupLabel)) return;
  const bool show_preview = ctx.state.settings_snapshot().show_preview;

  platform::Desktop& desktop = ctx.platform.desktop;
  std::optional<platform::MonitorInfo> monitor;
  // A stored target may have closed since it was captured, so its existence is checked at each
  // placement.
  if (target.valid && desktop.is_window(target.window)) {
    monitor = desktop.monitor_of_window(target.window);
  } else {
    const platform::Point pointer = desktop.cursor_position().value_or(platform::Point{0, 0});
    monitor = desktop.monitor_of_point(pointer);
  }
  if (!monitor) return;
  shell.set_window_rect(platform::kPopupLabel,
                        popup_rect(monitor->work_area, monitor->dpi, show_preview));
}

void on_popup_window_event(AppContext& ctx, std::string_view label, platform::WindowEvent event) {
  if (label != platform::kPopupLabel) return;
  if (event == platform::WindowEvent::kCloseRequested ||
      event == platform::WindowEvent::kFocusLost) {
    hide_popup(ctx);
  }
}

void install_popup_window_handler(AppContext& ctx) {
  platform::Shell& shell = ctx.platform.shell;
  if (!shell.window_exists(platform::kPopupLabel)) return;
  shell.set_window_rounded_corners(platform::kPopupLabel);
  // The handler keeps a reference to ctx, which must therefore outlive it.
  shell.set_window_event_handler([&ctx](std::string_view label, platform::WindowEvent event) {
    on_popup_window_event(ctx, label, event);
  });
}

Status hide_popup_command(AppContext& ctx) {
  hide_popup(ctx);
  return {};
}

Result<db::Settings> set_preview(AppContext& ctx, bool enabled) {
  // Held from the snapshot to the save: the whole settings object is written back, so an edit made
  // in between under this mutex would be lost.
  std::unique_lock edit(ctx.state.settings_edit_mutex);
  db::Settings next = ctx.state.settings_snapshot();
  next.show_preview = enabled;
  auto saved = save_settings(ctx.state, std::move(next));
  if (!saved.ok()) return saved.error();
  // Released before the calls below reach the ports. place_popup reads show_preview from the
  // settings snapshot, so it has to follow the save.
  edit.unlock();
  place_popup(ctx, stored_target(ctx.state));
  emit_settings_changed(ctx, *saved);
  return saved;
}

}  // namespace pelta::app
