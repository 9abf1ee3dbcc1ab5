// The status record (recording, consent, listener health, hotkey, notice,
// update), its "status-changed" and "settings-changed" broadcasts and the
// notice slot, shared by every module that changes what the status shows.
//
// Threading: every function may be called from any thread. None holds an
// AppState lock while it emits an event or calls into the tray.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "db/settings.h"
#include "state/context.h"

namespace pelta::app {

// One picture of the program's health and mode, as the front end sees it.
struct StatusRecord {
  bool recording = false;
  bool consent_given = false;
  bool monitor_ok = false;
  std::string hotkey;
  std::optional<std::string> hotkey_error;
  std::optional<std::string> notice;
  std::optional<std::string> update_available;
  bool tray_missing = false;  // no notification area shows the tray icon
  bool operator==(const StatusRecord&) const = default;
};

// JSON form, keys in the order "recording", "consentGiven", "monitorOk",
// "hotkey", "hotkeyError", "notice", "updateAvailable", "trayMissing";
// absent texts are null.
nlohmann::ordered_json status_json(const StatusRecord& status);
// For handlers that answer with nlohmann::json (keys then sort by name).
void to_json(nlohmann::json& out, const StatusRecord& status);

// Reads the settings (shared lock, released again), then holds the
// hotkey_error, notice and update_available locks together, in that order.
StatusRecord status_snapshot(const AppState& state);

// Broadcasts "status-changed" with a fresh snapshot.
void emit_status(AppContext& ctx);
// Broadcasts "settings-changed" with `settings` in their stored JSON form.
void emit_settings_changed(AppContext& ctx, const db::Settings& settings);

// Replaces the pending notice with `text`, then emit_status. Used by the
// clipboard listener and capture for their skip messages.
void set_notice(AppContext& ctx, std::string text);

}  // namespace pelta::app
