// Settings record: normalisation, the strict reader, the compact writer and
// the stored row.
#include "db/settings.h"

#include <gtest/gtest.h>

#include "db_fixture.h"

namespace pelta::db::testing {
namespace {

TEST(NormalizeSettings, ClampsLimitsAsATable) {
  struct Case {
    std::uint32_t max_entries, retention_days, max_images;
    std::uint32_t want_entries, want_days, want_images;
  };
  const Case cases[] = {
      {50, 0, 0, 100, 0, 10},
      {100, 5000, 10, 100, 3650, 10},
      {101, 3650, 11, 101, 3650, 11},
      {999'999, 3651, 9'999, 999'999, 3650, 9'999},
      {2'000'000, 1, 10'000, 1'000'000, 1, 10'000},
      {4'294'967'295u, 4'294'967'295u, 4'294'967'295u, 1'000'000, 3650, 10'000},
  };
  for (const Case& c : cases) {
    Settings in;
    in.max_entries = c.max_entries;
    in.retention_days = c.retention_days;
    in.max_images = c.max_images;
    const Settings out = normalize_settings(in);
    EXPECT_EQ(out.max_entries, c.want_entries) << c.max_entries;
    EXPECT_EQ(out.retention_days, c.want_days) << c.retention_days;
    EXPECT_EQ(out.max_images, c.want_images) << c.max_images;
  }
}

TEST(NormalizeSettings, ClampsTheSecretLifetime) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 1}, {1, 1}, {5, 5}, {1440, 1440}, {1441, 1440}, {4'294'967'295u, 1440}};
  for (const auto& [in_minutes, want] : cases) {
    Settings in;
    in.secret_lifetime_minutes = in_minutes;
    EXPECT_EQ(normalize_settings(in).secret_lifetime_minutes, want) << in_minutes;
  }
}

TEST(NormalizeSettings, RecordingNeedsConsentAndHotkeyIsRestoredWhenBlank) {
  Settings in;
  in.recording_enabled = true;
  in.hotkey = "   ";
  Settings out = normalize_settings(in);
  EXPECT_FALSE(out.recording_enabled);
  EXPECT_EQ(out.hotkey, "Control+Alt+V");

  in.consent_given = true;
  in.hotkey = " Alt+V ";
  out = normalize_settings(in);
  EXPECT_TRUE(out.recording_enabled);
  EXPECT_EQ(out.hotkey, " Alt+V ");
}

TEST(NormalizeSettings, ExcludedAppsBecomeSortedUniqueExecutableNames) {
  Settings in;
  in.excluded_apps = {"Code",        "code.exe",    "C:\\Apps\\CODE.EXE",       "",
                      "bad|name",    "\"Notepad\"", " C:\\Tools\\KeePass.EXE ", "a:b",
                      "/usr/bin/Vim"};
  EXPECT_EQ(normalize_settings(in).excluded_apps,
            (std::vector<std::string>{"code.exe", "keepass.exe", "notepad.exe", "vim.exe"}));
}

TEST(NormalizeSettings, TerminalNamesBecomeSortedUniqueLowerCase) {
  Settings in;
  in.terminal_apps = {" CoolTerm ", "coolterm", "", "   ", "Zed-Term", "bad\tname", "\xFF"};
  EXPECT_EQ(normalize_settings(in).terminal_apps,
            (std::vector<std::string>{"coolterm", "zed-term"}));
}

TEST(ParseSettings, AnEarlierVersionsRecordLoadsUnchanged) {
  // Stored before the terminal names and the shortcut's migration mark.
  const char* earlier =
      R"({"recordingEnabled":true,"consentGiven":true,"hotkey":"CommandOrControl+Shift+V",)"
      R"("maxEntries":500,"retentionDays":30,"theme":"dark","excludedApps":["keepass.exe"],)"
      R"("launchAtStartup":true,"showTimestamps":false,"saveImages":false,)"
      R"("keepFormatting":false,"maxImages":50,"showPreview":false,"checkUpdates":false,)"
      R"("secretHandling":"keep","secretLifetimeMinutes":9})";
  auto parsed = parse_settings_json(earlier);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  EXPECT_EQ(parsed->hotkey, "CommandOrControl+Shift+V");
  EXPECT_EQ(parsed->excluded_apps, std::vector<std::string>{"keepass.exe"});
  EXPECT_EQ(parsed->secret_lifetime_minutes, 9u);
  EXPECT_TRUE(parsed->terminal_apps.empty());
  EXPECT_FALSE(parsed->hotkey_migrated);
  // Written back, it holds the same values and the two new keys.
  auto again = parse_settings_json(settings_to_json(*parsed));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *parsed);
}

TEST(ParseSettings, MissingKeysTakeDefaultsAndUnknownKeysAreIgnored) {
  auto parsed = parse_settings_json(R"({"theme":"dark","future":{"x":[1,2]},"maxEntries":50})");
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  Settings want;
  want.theme = Theme::kDark;
  want.max_entries = 50;  // the reader does not normalise
  EXPECT_EQ(*parsed, want);
  ASSERT_TRUE(parse_settings_json("{}").ok());
  EXPECT_EQ(*parse_settings_json("{}"), Settings{});
}

TEST(ParseSettings, RejectsUnreadableTexts) {
  const char* unreadable[] = {
      R"({"maxEntries":100,"maxEntries":200})",
      R"({"excludedApps":[],"excludedApps":[]})",
      R"({"maxEntries":-1})",
      R"({"maxEntries":1.5})",
      R"({"maxEntries":100.0})",
      R"({"maxEntries":4294967296})",
      R"({"maxEntries":"100"})",
      R"({"theme":"blue"})",
      R"({"theme":null})",
      R"({"recordingEnabled":1})",
      R"({"excludedApps":["a",2]})",
      R"({"excludedApps":"a.exe"})",
      R"({"hotkey":false})",
      R"({"secretHandling":"forget"})",
      R"({"secretHandling":true})",
      R"({"secretLifetimeMinutes":-5})",
      R"({"terminalApps":"kitty"})",
      R"({"terminalApps":["kitty",1]})",
      R"({"hotkeyMigrated":"yes"})",
      R"([])",
      R"({"maxEntries":100)",
      "",
  };
  for (const char* text : unreadable) EXPECT_FALSE(parse_settings_json(text).ok()) << text;
  // A duplicate inside an ignored value does not matter to the record, but
  // the text is still not a valid settings object.
  EXPECT_FALSE(parse_settings_json(R"({"future":{"a":1,"a":2}})").ok());
  EXPECT_TRUE(parse_settings_json(R"({"maxEntries":4294967295})").ok());
}

TEST(SettingsJson, IsCompactInKeyOrderAndRoundTrips) {
  Settings settings;
  settings.hotkey = "Alt+\"V\"";
  settings.theme = Theme::kLight;
  EXPECT_EQ(
      settings_to_json(Settings{}),
      R"({"recordingEnabled":false,"consentGiven":false,"hotkey":"Control+Alt+V",)"
      R"("maxEntries":10000,"retentionDays":0,"theme":"system","excludedApps":["1password.exe",)"
      R"("bitwarden.exe","enpass.exe","keepass.exe","keepassxc.exe"],"launchAtStartup":false,)"
      R"("showTimestamps":true,"saveImages":true,"keepFormatting":true,"maxImages":300,)"
      R"("showPreview":true,"checkUpdates":true,"secretHandling":"expire",)"
      R"("secretLifetimeMinutes":5,"terminalApps":[],"hotkeyMigrated":false})");
  settings.secret_handling = SecretHandling::kSkip;
  settings.terminal_apps = {"coolterm"};
  settings.hotkey_migrated = true;
  settings.secret_lifetime_minutes = 1440;
  auto back = parse_settings_json(settings_to_json(settings));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, settings);
}

TEST_F(DbTest, LoadSettingsFromTheRow) {
  EXPECT_EQ(load_settings(db()), Settings{});  // no row

  Settings stored;
  stored.consent_given = true;
  stored.recording_enabled = true;
  stored.max_images = 42;
  ASSERT_TRUE(store_settings(db(), stored).ok());
  ASSERT_TRUE(store_settings(db(), stored).ok());  // the upsert replaces
  EXPECT_EQ(query_int(db(), "SELECT count(*) FROM settings"), 1);
  EXPECT_EQ(load_settings(db()), stored);

  // Stored by someone else: normalised on load; a cut-off text gives defaults.
  ASSERT_TRUE(db().exec(R"(UPDATE settings SET value = '{"maxEntries":5,"extra":1}')").ok());
  EXPECT_EQ(load_settings(db()).max_entries, 100u);
  // A record written before the secret settings existed reads them as the
  // defaults; out-of-range values are normalised.
  ASSERT_TRUE(
      db().exec(R"(UPDATE settings SET value = '{"maxImages":42,"checkUpdates":false}')").ok());
  const Settings older = load_settings(db());
  EXPECT_EQ(older.secret_handling, SecretHandling::kExpire);
  EXPECT_EQ(older.secret_lifetime_minutes, 5u);
  EXPECT_FALSE(older.check_updates);
  ASSERT_TRUE(
      db().exec(
              R"(UPDATE settings SET value = '{"secretHandling":"keep","secretLifetimeMinutes":0}')")
          .ok());
  EXPECT_EQ(load_settings(db()).secret_handling, SecretHandling::kKeep);
  EXPECT_EQ(load_settings(db()).secret_lifetime_minutes, 1u);
  ASSERT_TRUE(db().exec(R"(UPDATE settings SET value = '{"maxEntries":5')").ok());
  EXPECT_EQ(load_settings(db()), Settings{});
}

}  // namespace
}  // namespace pelta::db::testing
