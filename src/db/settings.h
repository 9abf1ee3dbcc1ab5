// Settings: the user's preferences record, its defaults, normalisation, the
// strict JSON reader and compact writer, and its storage in the `settings`
// table (one row, key 'app').
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

enum class Theme { kSystem, kLight, kDark };

// What capture does with a text recognised as a secret: not record it,
// record it until its lifetime ends, or record it like any other text.
enum class SecretHandling { kSkip, kExpire, kKeep };

// The shortcut that opens the popup on a fresh install. On Linux,
// Ctrl+Shift+V is every terminal's paste key and many programs' "paste as
// plain text", so it would steal their paste; Ctrl+Alt+V is free there.
#if defined(_WIN32)
inline constexpr std::string_view kDefaultHotkey = "CommandOrControl+Shift+V";
#else
inline constexpr std::string_view kDefaultHotkey = "Control+Alt+V";
#endif
// The default of earlier versions on every platform; a stored shortcut equal
// to it moves to kDefaultHotkey once (see app::migrate_default_hotkey).
inline constexpr std::string_view kFormerDefaultHotkey = "CommandOrControl+Shift+V";
inline constexpr std::uint32_t kMinMaxEntries = 100;
inline constexpr std::uint32_t kMaxMaxEntries = 1'000'000;
inline constexpr std::uint32_t kMaxRetentionDays = 3650;
inline constexpr std::uint32_t kMinMaxImages = 10;
inline constexpr std::uint32_t kMaxMaxImages = 10'000;
inline constexpr std::uint32_t kMinSecretLifetimeMinutes = 1;
inline constexpr std::uint32_t kMaxSecretLifetimeMinutes = 1440;

// A plain value; copy it out of AppState under the settings lock.
struct Settings {
  bool recording_enabled = false;
  bool consent_given = false;
  std::string hotkey{kDefaultHotkey};
  std::uint32_t max_entries = 10'000;
  std::uint32_t retention_days = 0;
  Theme theme = Theme::kSystem;
  std::vector<std::string> excluded_apps{"1password.exe", "bitwarden.exe", "enpass.exe",
                                         "keepass.exe", "keepassxc.exe"};
  bool launch_at_startup = false;
  bool show_timestamps = true;
  bool save_images = true;
  bool keep_formatting = true;
  std::uint32_t max_images = 300;
  bool show_preview = true;
  bool check_updates = true;
  SecretHandling secret_handling = SecretHandling::kExpire;
  std::uint32_t secret_lifetime_minutes = 5;
  // Extra WM_CLASS names (lower case) of windows that paste with
  // Ctrl+Shift+V, beside the built-in list of terminals.
  std::vector<std::string> terminal_apps;
  // The one-time move of the former default shortcut has run; stored so a
  // user who picks that shortcut again keeps it.
  bool hotkey_migrated = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// "system", "light" or "dark".
std::string_view theme_name(Theme theme);

// "skip", "expire" or "keep".
std::string_view secret_handling_name(SecretHandling handling);

// Clamps the limits (the secret lifetime to 1 … 1440 minutes), forces recording off without
// consent, cleans and sorts the excluded applications and the terminal
// names and restores a blank hotkey. Pure.
Settings normalize_settings(Settings settings);

// Turns a typed or pasted application name or path into a lower-case
// executable name ending in ".exe"; nothing when it is empty or holds a
// character that no file name may hold.
std::optional<std::string> normalize_app_name(std::string_view text);

// Turns a typed window class name into its trimmed lower-case form;
// nothing when it is empty, not UTF-8 or holds a control character.
std::optional<std::string> normalize_window_class(std::string_view text);

// Strict reader: a missing key takes its default, an unknown key is ignored,
// a duplicate key, a value of the wrong type (a negative, fractional or too
// large number for an unsigned field, a theme or secret handling other
// than its three names)
// makes the text unreadable. Not normalised. The error text says why.
Result<Settings> parse_settings_json(std::string_view json);

// The same reader for a value already parsed (duplicate keys were checked
// by whoever parsed it).
Result<Settings> settings_from_json(const nlohmann::json& root);

// Compact JSON, keys in the record's order.
std::string settings_to_json(const Settings& settings);

// Reads the stored row: defaults when it is missing or unreadable (a
// database failure is logged). Normalised; nothing is written back.
Settings load_settings(Database& db);

// Upserts the row with the compact JSON of `settings` as given (callers
// normalise first). The error text is the SQLite message.
Status store_settings(Database& db, const Settings& settings);

}  // namespace pelta::db
