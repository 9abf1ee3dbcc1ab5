// Recording switch, consent and the status commands.
#include "app/status_commands.h"

#include <mutex>

#include "app/launch_at_startup.h"
#include "app/tray_menu.h"
#include "base/log.h"
#include "platform/clipboard.h"
#include "platform/shell.h"
#include "state/events.h"
#include "state/settings_store.h"

namespace pelta::app {

// Runs the status commands, with the recording switch as the shared path: it edits a settings copy
// under settings_edit_mutex, saves, unlocks, then emits and refreshes the tray. A refused or
// failed change returns before any event goes out. Consent is saved in a step of its own before
// the switch is called.
Result<StatusRecord> set_recording_mode(AppContext& ctx, bool enabled) {
  std::unique_lock edit(ctx.state.settings_edit_mutex);
  db::Settings next = ctx.state.settings_snapshot();
  if (enabled && !next.consent_given) return MakeError(kConsentRequiredMessage);
  if (enabled) {
    // What is on the clipboard right now was copied before recording started.
    ctx.state.last_clipboard_seq.store(ctx.platform.clipboard.sequence_number());
  }
  next.recording_enabled = enabled;
  auto saved = save_settings(ctx.state, std::move(next));
  if (!saved.ok()) return saved.error();
  // Released first, so that event receivers and the tray refresh don't run under the settings
  // lock.
  edit.unlock();

  const StatusRecord status = status_snapshot(ctx.state);
  emit_settings_changed(ctx, *saved);
  ctx.platform.shell.emit(kStatusChanged, status_json(status).dump());
  refresh_tray(ctx);
  return status;
}

Result<StatusRecord> get_status(AppContext& ctx) { return status_snapshot(ctx.state); }

Result<StatusRecord> set_recording(AppContext& ctx, bool enabled) {
  return set_recording_mode(ctx, enabled);
}

Result<StatusRecord> give_consent(AppContext& ctx) {
  {
    // Scoped to this block because set_recording_mode locks the same mutex itself.
    std::lock_guard edit(ctx.state.settings_edit_mutex);
    db::Settings next = ctx.state.settings_snapshot();
    if (auto enabled = set_launch_at_sign_in(ctx.platform.autostart, true); enabled.ok()) {
      next.launch_at_startup = true;
    } else {
      log_line("couldn't turn on launch at sign-in: " + enabled.message());
    }
    next.consent_given = true;
    auto saved = save_settings(ctx.state, std::move(next));
    // Without stored consent the switch below would refuse, so a failed save ends here.
    if (!saved.ok()) return saved.error();
  }
  return set_recording_mode(ctx, true);
}

Status dismiss_notice(AppContext& ctx) {
  ctx.state.notice.set(std::nullopt);
  emit_status(ctx);
  return {};
}

}  // namespace pelta::app
