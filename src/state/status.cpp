// Status snapshot, its broadcasts and the notice slot.
#include "state/status.h"

#include <mutex>
#include <shared_mutex>

#include "platform/shell.h"
#include "state/events.h"

namespace pelta::app {
namespace {

// Gathers the status from the shared state into one record, turns it into JSON and broadcasts it.
// Setting a notice stores the text first and broadcasts afterwards, so the snapshot taken for the
// event already sees it. The JSON builder is a template so that the ordered and the name-sorted
// object types get the same keys and nulls from one place.
template <typename Json>
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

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
  out["trayMissing"] = status.tray_missing;
  return out;
}

}  // namespace

nlohmann::ordered_json status_json(const StatusRecord& status) {
  return build_status_json<nlohmann::ordered_json>(status);
}

void to_json(nlohmann::json& out, const StatusRecord& status) {
  out = build_status_json<nlohmann::json>(status);
}

StatusRecord status_snapshot(const AppState& state) {
  StatusRecord status;
  {
    std::shared_lock settings_lock(state.settings_mutex);
    status.consent_given = state.settings.consent_given;
    status.hotkey = state.settings.hotkey;
  }
  // These flags are read one by one with no lock held, so a change in between can leave the record
  // mixing older and newer values.
  status.recording = state.recording.load();
  status.monitor_ok = state.monitor_ok.load();
  status.tray_missing = state.tray_missing.load();
  {
    // The fixed order every holder of more than one status text follows.
    std::lock_guard hotkey_error_lock(state.hotkey_error.mutex());
    std::lock_guard notice_lock(state.notice.mutex());
    std::lock_guard update_lock(state.update_available.mutex());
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
  // The notice mutex is free again once set returns. It has to be, since the snapshot inside
  // emit_status locks it and a std::mutex cannot be locked twice by one thread.
  ctx.state.notice.set(std::move(text));
  emit_status(ctx);
}

}  // namespace pelta::app
