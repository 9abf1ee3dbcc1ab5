// Settings record: normalisation, the strict JSON reader, the compact
// writer and the settings row.
#include "db/settings.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "base/log.h"
#include "db/unicode.h"

namespace pelta::db {
namespace {

using Json = nlohmann::json;

// The row key is fixed, so the first save inserts and each later one overwrites that row's value.
// SQLite accepts ON CONFLICT(key) only when a unique constraint covers that column.
constexpr std::string_view kSettingsUpsert =
    "INSERT INTO settings(key, value) VALUES ('app', ?1) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Thrown by the read helpers to abandon a record at its first bad value. It does not derive from
// std::exception and is caught only in settings_from_json, so the helpers must run inside that try
// block.
struct Unreadable {
  std::string why;
};

bool read_bool(const Json& value) {
  if (!value.is_boolean()) throw Unreadable{"expected a boolean"};
  return value.get<bool>();
}

std::string read_string(const Json& value) {
  if (!value.is_string()) throw Unreadable{"expected a string"};
  return value.get<std::string>();
}

// Only non-negative integers that fit 32 bits: a negative or fractional
// number is the wrong type.
std::uint32_t read_u32(const Json& value) {
  // The parser stores -1 as a signed integer and 5.0 as a float, so both stop here. A value built
  // in code from a plain int is also stored as signed and is refused even when positive.
  if (!value.is_number_unsigned()) throw Unreadable{"expected an unsigned integer"};
  const auto number = value.get<std::uint64_t>();
  // The check comes before the cast, which would otherwise wrap silently: 4294967296 would become
  // 0.
  if (number > std::numeric_limits<std::uint32_t>::max()) {
    throw Unreadable{"number out of range"};
  }
  return static_cast<std::uint32_t>(number);
}

// Matching is exact and case-sensitive. The accepted names must stay the same as those theme_name
// writes, or a stored record would no longer load.
Theme read_theme(const Json& value) {
  const std::string name = read_string(value);
  if (name == "system") return Theme::kSystem;
  if (name == "light") return Theme::kLight;
  if (name == "dark") return Theme::kDark;
  throw Unreadable{"unknown theme"};
}

SecretHandling read_secret_handling(const Json& value) {
  const std::string name = read_string(value);
  if (name == "skip") return SecretHandling::kSkip;
  if (name == "expire") return SecretHandling::kExpire;
  if (name == "keep") return SecretHandling::kKeep;
  throw Unreadable{"unknown secret handling"};
}

// One element that is not a string rejects the whole array, and with it the whole record.
std::vector<std::string> read_strings(const Json& value) {
  if (!value.is_array()) throw Unreadable{"expected an array"};
  std::vector<std::string> out;
  for (const Json& element : value) out.push_back(read_string(element));
  return out;
}

// Slashes are absent from this set because normalize_app_name has already cut everything up to the
// last one. A colon still refuses a drive-relative name such as "C:tool".
bool contains_forbidden(std::string_view name) {
  return name.find_first_of("<>:\"|?*") != std::string_view::npos;
}

// Each name through `clean` (dropping those it refuses), sorted, each once.
std::vector<std::string> cleaned_names(const std::vector<std::string>& names,
                                       std::optional<std::string> (*clean)(std::string_view)) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (auto cleaned = clean(name)) out.push_back(std::move(*cleaned));
  }
  // std::unique removes only neighbouring equals, so the sort has to come first. With
  // normalize_app_name, "KeePass" and "keepass.exe" both become "keepass.exe" and one remains.
  // Sorted order also lets two records with the same names compare equal.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

// The switch has no default label, so compilers can warn when a new enumerator is not handled. A
// value outside the enum falls through to "system". The views refer to string literals and stay
// valid for the program's lifetime.
std::string_view theme_name(Theme theme) {
  switch (theme) {
    case Theme::kLight:
      return "light";
    case Theme::kDark:
      return "dark";
    case Theme::kSystem:
      break;
  }
  return "system";
}

std::string_view secret_handling_name(SecretHandling handling) {
  switch (handling) {
    case SecretHandling::kSkip:
      return "skip";
    case SecretHandling::kKeep:
      return "keep";
    case SecretHandling::kExpire:
      break;
  }
  // Reached for kExpire and for any value outside the enum, which matches the default in Settings.
  return "expire";
}

std::optional<std::string> normalize_app_name(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string_view name = trim_white_space(text);
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  // Keeps only the last path component, with either separator. A quoted "C:\Tools\KeePass.EXE" has
  // lost its quotes by now, becomes KeePass.EXE here and ends as keepass.exe. A path ending in a
  // slash leaves nothing and is refused below.
  if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  std::string lowered = fold_lower(trim_white_space(name));
  if (lowered.empty() || contains_forbidden(lowered)) return std::nullopt;
  // Runs after lowering, so ".EXE" is recognised and not doubled. Another extension is kept:
  // "tool.bin" becomes "tool.bin.exe".
  if (!lowered.ends_with(".exe")) lowered += ".exe";
  return lowered;
}

std::optional<std::string> normalize_window_class(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string lowered = fold_lower(trim_white_space(text));
  if (lowered.empty()) return std::nullopt;
  // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
  // negative, compare below 0x20 and be taken for control characters.
  const bool control = std::any_of(lowered.begin(), lowered.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control) return std::nullopt;
  return lowered;
}

Settings normalize_settings(Settings settings) {
  // The inner max raises to the lower bound and the outer min caps the result: 5 becomes 100 and
  // 2,000,000 becomes 1,000,000.
  settings.max_entries = std::min(std::max(settings.max_entries, kMinMaxEntries), kMaxMaxEntries);
  // Only an upper bound applies, so 0, the default, passes through unchanged.
  settings.retention_days = std::min(settings.retention_days, kMaxRetentionDays);
  settings.max_images = std::min(std::max(settings.max_images, kMinMaxImages), kMaxMaxImages);
  settings.secret_lifetime_minutes =
      std::min(std::max(settings.secret_lifetime_minutes, kMinSecretLifetimeMinutes),
               kMaxSecretLifetimeMinutes);
  if (!settings.consent_given) settings.recording_enabled = false;

  settings.excluded_apps = cleaned_names(settings.excluded_apps, normalize_app_name);
  settings.terminal_apps = cleaned_names(settings.terminal_apps, normalize_window_class);

  // Only a blank or non-UTF-8 shortcut is replaced. Whether the text names a usable shortcut is
  // not checked here, and surrounding blanks are kept.
  if (!is_valid_utf8(settings.hotkey) || trim_white_space(settings.hotkey).empty()) {
    settings.hotkey = std::string(kDefaultHotkey);
  }
  return settings;
}

Result<Settings> parse_settings_json(std::string_view json) {
  // The parser callback sees every key; a key met twice in one object makes
  // the text unreadable (the plain parser would keep the last value).
  std::vector<std::set<std::string>> open_objects;
  // The callback can only keep or drop values, so a repeat is noted here and reported after
  // parsing.
  bool duplicate = false;
  // The stack holds one key set per object still open, so the same key in two different objects is
  // no duplicate: {"a":{"x":1},"b":{"x":2}} passes. A repeat inside an ignored nested object still
  // rejects the text.
  auto watch = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == Json::parse_event_t::key && !open_objects.empty()) {
      if (!open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
    }
    // Returning false would drop the value from the result.
    return true;
  };
  Json root = Json::parse(json.begin(), json.end(), watch, /*allow_exceptions=*/false);
  // With exceptions turned off, a syntax error shows up only as a discarded root, so this test
  // must precede any use of it.
  if (root.is_discarded()) return MakeError("settings are not valid JSON");
  if (duplicate) return MakeError("settings hold a duplicate key");
  return settings_from_json(root);
}

// Starts from a default record and overwrites the fields whose keys are present. A single bad
// value returns an error instead of a partly filled record.
Result<Settings> settings_from_json(const nlohmann::json& root) {
  if (!root.is_object()) return MakeError("settings are not a JSON object");

  Settings settings;
  try {
    for (const auto& [key, value] : root.items()) {
      // The chain has no final else, which is how unknown keys are ignored. A new field needs a
      // branch here and a line in settings_to_json under the same key.
      if (key == "recordingEnabled")
        settings.recording_enabled = read_bool(value);
      else if (key == "consentGiven")
        settings.consent_given = read_bool(value);
      else if (key == "hotkey")
        settings.hotkey = read_string(value);
      else if (key == "maxEntries")
        settings.max_entries = read_u32(value);
      else if (key == "retentionDays")
        settings.retention_days = read_u32(value);
      else if (key == "theme")
        settings.theme = read_theme(value);
      else if (key == "excludedApps")
        settings.excluded_apps = read_strings(value);
      else if (key == "launchAtStartup")
        settings.launch_at_startup = read_bool(value);
      else if (key == "showTimestamps")
        settings.show_timestamps = read_bool(value);
      else if (key == "saveImages")
        settings.save_images = read_bool(value);
      else if (key == "keepFormatting")
        settings.keep_formatting = read_bool(value);
      else if (key == "maxImages")
        settings.max_images = read_u32(value);
      else if (key == "showPreview")
        settings.show_preview = read_bool(value);
      else if (key == "checkUpdates")
        settings.check_updates = read_bool(value);
      else if (key == "secretHandling")
        settings.secret_handling = read_secret_handling(value);
      else if (key == "secretLifetimeMinutes")
        settings.secret_lifetime_minutes = read_u32(value);
      else if (key == "terminalApps")
        settings.terminal_apps = read_strings(value);
      else if (key == "hotkeyMigrated")
        settings.hotkey_migrated = read_bool(value);
    }
  } catch (const Unreadable& unreadable) {
    return MakeError("settings unreadable: " + unreadable.why);
  }
  return settings;
}

std::string settings_to_json(const Settings& settings) {
  // The ordered variant keeps insertion order, where plain nlohmann::json would sort the keys.
  nlohmann::ordered_json out;
  out["recordingEnabled"] = settings.recording_enabled;
  out["consentGiven"] = settings.consent_given;
  out["hotkey"] = settings.hotkey;
  out["maxEntries"] = settings.max_entries;
  out["retentionDays"] = settings.retention_days;
  out["theme"] = theme_name(settings.theme);
  out["excludedApps"] = settings.excluded_apps;
  out["launchAtStartup"] = settings.launch_at_startup;
  out["showTimestamps"] = settings.show_timestamps;
  out["saveImages"] = settings.save_images;
  out["keepFormatting"] = settings.keep_formatting;
  out["maxImages"] = settings.max_images;
  out["showPreview"] = settings.show_preview;
  out["checkUpdates"] = settings.check_updates;
  out["secretHandling"] = secret_handling_name(settings.secret_handling);
  out["secretLifetimeMinutes"] = settings.secret_lifetime_minutes;
  out["terminalApps"] = settings.terminal_apps;
  out["hotkeyMigrated"] = settings.hotkey_migrated;
  // Indent -1 gives a single line. The replace handler writes U+FFFD for invalid UTF-8, where the
  // default handler would throw.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Never reports failure to the caller: each error path yields defaults, in which consent and
// recording are both off.
Settings load_settings(Database& db) {
  auto statement = db.prepare("SELECT value FROM settings WHERE key = 'app'");
  if (!statement.ok()) {
    log_line("settings unreadable, using defaults: " + statement.message());
    return Settings{};
  }
  auto row = statement->step();
  if (!row.ok()) {
    log_line("settings unreadable, using defaults: " + row.message());
    return Settings{};
  }
  // No row yet, as before the first save; this is not an error and is not logged.
  if (!*row) return Settings{};
  auto parsed = parse_settings_json(statement->column_view(0));
  if (!parsed.ok()) return Settings{};
  // The reader does not clamp, so a stored value outside the limits is corrected here, in memory
  // only.
  return normalize_settings(std::move(parsed).value());
}

Status store_settings(Database& db, const Settings& settings) {
  auto statement = db.prepare(kSettingsUpsert);
  if (!statement.ok()) return statement.error();
  // The JSON is a temporary that lives until the end of this full expression, so binding and
  // running in one chain keeps it alive while the statement executes.
  return statement->bind(1, settings_to_json(settings)).run();
}

}  // namespace pelta::db
