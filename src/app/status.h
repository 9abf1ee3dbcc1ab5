// The status record (recording, consent, listener health, hotkey, notice,
// update), the recording switch, the privacy-consent gate and the notice
// slot, with the commands that read and change them.
//
// Threading: every function may be called from any thread. None holds an
// AppState lock while it emits an event or calls into the tray.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/context.h"
#include "base/result.h"
#include "db/settings.h"

namespace pelta::app {

inline constexpr const char* kConsentRequiredMessage =
    "Review the privacy notice and turn on recording in Settings first.";

// One picture of the program's health and mode, as the front end sees it.
struct StatusRecord {
  bool recording = false;
  bool consent_given = false;
  bool monitor_ok = false;
  std::string hotkey;
  std::optional<std::string> hotkey_error;
  std::optional<std::string> notice;
  std::optional<std::string> update_available;
  bool operator==(const StatusRecord&) const = default;
};

// JSON form, keys in the order "recording", "consentGiven", "monitorOk",
// "hotkey", "hotkeyError", "notice", "updateAvailable"; absent texts are null.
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

// The recording switch used by "set_recording", "give_consent" and the tray.
// Refuses to switch on before consent (kConsentRequiredMessage). Switching
// on first marks the clipboard's current content as seen, so it is not
// recorded. Saves, emits "settings-changed" then "status-changed",
// refreshes the tray and answers with the new status.
Result<StatusRecord> set_recording_mode(AppContext& ctx, bool enabled);

// Command "get_status".
Result<StatusRecord> get_status(AppContext& ctx);
// Command "set_recording" (argument "enabled").
Result<StatusRecord> set_recording(AppContext& ctx, bool enabled);
// Command "give_consent": turns launch at sign-in on (a refusal is only
// logged), stores the consent, then switches recording on.
Result<StatusRecord> give_consent(AppContext& ctx);
// Command "dismiss_notice": clears the notice and emits the status, even
// when no notice was pending.
Status dismiss_notice(AppContext& ctx);

}  // namespace pelta::app
