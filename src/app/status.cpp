// Status snapshot, recording switch, consent and notices.
#include "app/status.h"

#include <mutex>
#include <shared_mutex>

#include "app/events.h"
#include "app/launch_at_startup.h"
#include "app/settings_store.h"
#include "app/tray.h"
#include "base/log.h"
#include "platform/clipboard.h"
#include "platform/shell.h"

namespace pelta::app {
namespace {

// Gathers settings, flags and the three optional texts into one StatusRecord, converts it to JSON
// and broadcasts it. Commands that change settings edit a copy under settings_edit_mutex, save it,
// and emit only after the mutex is released, from a snapshot taken after the save. Giving consent
// stores it first and then goes through the same switch as a plain recording change. Notices
// bypass the settings and only set their slot and emit.
template <typename Json>
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// One builder serves both JSON types, so their keys and values can't drift apart; the ordered type
// keeps the insertion order used here.
template <typename Json>
Json build_status_json(const StatusRecord& status) {
  Json out = Json::object();
  out["recording"] = status.recording;
  out["consentGiven"] = status.consent_given;
  out["monitorOk"] = status.monitor_ok;
  out["hotkey"] = status.hotkey;
  out["hotkeyError"] = optional_text<Json>(status.hotkey_error);
  out["notice"] = optional_text<Json>(status.notice);
  out["updateAvailable"] = optional_text<Json>(status.update_available);
  return out;
}

}  // namespace

nlohmann::ordered_json status_json(const StatusRecord& status) {
  return build_status_json<nlohmann::ordered_json>(status);
}

// The JSON library finds this overload through the namespace of StatusRecord, so it must stay in
// the same namespace as the record.
void to_json(nlohmann::json& out, const StatusRecord& status) {
  out = build_status_json<nlohmann::json>(status);
}

// Settings, flags and texts are read in three steps, so a change in between may show in one group
// and not another.
StatusRecord status_snapshot(const AppState& state) {
  StatusRecord status;
  {
    std::shared_lock settings_lock(state.settings_mutex);
    status.consent_given = state.settings.consent_given;
    status.hotkey = state.settings.hotkey;
  }
  status.recording = state.recording.load();
  status.monitor_ok = state.monitor_ok.load();
  {
    // The fixed order every holder of more than one status text follows.
    std::lock_guard hotkey_error_lock(state.hotkey_error.mutex());
    std::lock_guard notice_lock(state.notice.mutex());
    std::lock_guard update_lock(state.update_available.mutex());
    // The mutexes are already held here, so the texts are read through unlocked().
    status.hotkey_error = state.hotkey_error.unlocked();
    status.notice = state.notice.unlocked();
    status.update_available = state.update_available.unlocked();
  }
  return status;
}

void emit_status(AppContext& ctx) {
  ctx.platform.shell.emit(kStatusChanged, status_json(status_snapshot(ctx.state)).dump());
}

void emit_settings_changed(AppContext& ctx, const db::Settings& settings) {
  ctx.platform.shell.emit(kSettingsChanged, db::settings_to_json(settings));
}

void set_notice(AppContext& ctx, std::string text) {
  // Set before emitting, because emit_status reads the notice back through a new snapshot.
  ctx.state.notice.set(std::move(text));
  emit_status(ctx);
}

Result<StatusRecord> set_recording_mode(AppContext& ctx, bool enabled) {
  // A unique_lock, because the mutex has to be released before the function ends.
  std::unique_lock edit(ctx.state.settings_edit_mutex);
  db::Settings next = ctx.state.settings_snapshot();
  // Returns before anything is changed, the clipboard mark included. Switching off needs no
  // consent.
  if (enabled && !next.consent_given) return MakeError(kConsentRequiredMessage);
  if (enabled) {
    // What is on the clipboard right now was copied before recording started.
    ctx.state.last_clipboard_seq.store(ctx.platform.clipboard.sequence_number());
  }
  next.recording_enabled = enabled;
  auto saved = save_settings(ctx.state, std::move(next));
  if (!saved.ok()) return saved.error();
  edit.unlock();

  // One snapshot serves both the event and the answer, so the two agree.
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
    std::lock_guard edit(ctx.state.settings_edit_mutex);
    db::Settings next = ctx.state.settings_snapshot();
    if (auto enabled = set_launch_at_sign_in(ctx.platform.autostart, true); enabled.ok()) {
      next.launch_at_startup = true;
    } else {
      // The stored launch_at_startup value is then kept as it was, and consent goes ahead.
      log_line("couldn't turn on launch at sign-in: " + enabled.message());
    }
    next.consent_given = true;
    auto saved = save_settings(ctx.state, std::move(next));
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
