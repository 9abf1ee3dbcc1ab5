// "get_settings" and "update_settings": what a save may change, and what
// follows it (launch at sign-in, popup, theme, prune, events).
#include <gtest/gtest.h>

#include "db/settings.h"
#include "support/running_app.h"

namespace pelta {
namespace {

// Starts the app before each test. A test saves through Update(), or with hand-written JSON where
// the record must be partial or wrong, and then compares what the save left behind: the answer,
// the stored row, the events in their order and the popup window.
class SettingsCommandsTest : public testing::RunningAppFixture {
 protected:
  void SetUp() override { Start(); }

  // Reads the row straight from the database, so it shows what was really saved and not what the
  // program holds in memory. Call it only after a save that stored something: until then there is
  // no row and the step finds nothing.
  db::Settings Stored() {
    auto query = database().prepare("SELECT value FROM settings WHERE key = 'app'");
    EXPECT_TRUE(query.ok());
    EXPECT_TRUE(*query->step());
    auto parsed = db::parse_settings_json(query->column_text(0));
    EXPECT_TRUE(parsed.ok());
    return *parsed;
  }

  // Sends the whole record, so fields the test left alone are saved with their default values.
  Result<nlohmann::ordered_json> Update(const db::Settings& settings) {
    return Call("update_settings", R"({"settings":)" + db::settings_to_json(settings) + "}");
  }

  std::vector<std::string> EventNames() {
    std::vector<std::string> names;
    for (const auto& event : fakes().shell.events()) names.push_back(event.name);
    return names;
  }
};

TEST_F(SettingsCommandsTest, RecordingConsentAndHotkeyCannotBeChangedHere) {
  // Four fields that this command must leave alone travel with one that it may change. The save
  // still succeeds, and the answer shows the four unchanged.
  db::Settings wanted;
  wanted.recording_enabled = true;
  wanted.consent_given = true;
  wanted.hotkey = "Alt+K";
  wanted.hotkey_migrated = true;  // the program's own mark, not the page's
  wanted.terminal_apps = {"CoolTerm"};

  auto saved = Update(wanted);

  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ((*saved)["recordingEnabled"], false);
  EXPECT_EQ((*saved)["consentGiven"], false);
  EXPECT_EQ((*saved)["hotkey"], "Control+Alt+V");
  EXPECT_EQ((*saved)["hotkeyMigrated"], false);
  // The app name is stored in lower case. It also shows that the rest of the record was taken
  // over.
  EXPECT_EQ((*saved)["terminalApps"], nlohmann::ordered_json::array({"coolterm"}));
  EXPECT_FALSE(state().recording.load());
}

TEST_F(SettingsCommandsTest, MissingKeysTakeDefaultsAndTheAnswerIsTheStoredRecord) {
  // Saves two values other than the defaults first. If the next save merged its keys into the
  // stored record, 500 and the hidden timestamps would survive and the comparison below would
  // fail.
  db::Settings custom;
  custom.max_entries = 500;
  custom.show_timestamps = false;
  ASSERT_TRUE(Update(custom).ok());

  auto saved = Call("update_settings", R"({"settings":{"theme":"dark"}})");

  ASSERT_TRUE(saved.ok()) << saved.message();
  db::Settings expected;
  expected.theme = db::Theme::kDark;
  // Comparing the dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(saved->dump(), db::settings_to_json(expected));
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(Call("get_settings")->dump(), db::settings_to_json(expected));
  EXPECT_EQ(fakes().shell.window("popup").theme, platform::Theme::kDark);
}

TEST_F(SettingsCommandsTest, UnreadableSettingsAreRejectedAndNothingChanges) {
  // Drops the events from the start of the app, so that an event found below can only come from
  // these calls.
  fakes().shell.ClearEvents();
  // In turn: a negative number, an unknown theme, a key given twice and an array in place of the
  // record.
  for (const char* args :
       {R"({"settings":{"maxEntries":-5}})", R"({"settings":{"theme":"blue"}})",
        R"({"settings":{"maxEntries":1,"maxEntries":2}})", R"({"settings":[]})"}) {
    EXPECT_FALSE(Call("update_settings", args).ok()) << args;
  }
  EXPECT_TRUE(fakes().shell.events().empty());
  // The row is first written by a successful save, so none may exist yet.
  EXPECT_EQ(Count("SELECT count(*) FROM settings"), 0);
}

TEST_F(SettingsCommandsTest, LoweringTheLimitPrunesAtOnceBeforeAnnouncingTheSettings) {
  // The times run from 1000 to 1104. Cutting 105 entries to 100 removes the five oldest, 1000 to
  // 1004, and leaves 1005 as the smallest.
  for (int i = 0; i < 105; ++i) AddEntry("entry " + std::to_string(i), 1000 + i);
  fakes().shell.ClearEvents();
  db::Settings lower;
  lower.max_entries = 100;

  ASSERT_TRUE(Update(lower).ok());

  EXPECT_EQ(Count("SELECT count(*) FROM entries"), 100);
  EXPECT_EQ(Count("SELECT min(last_used_at) FROM entries"), 1005);
  // The order matters: the entries are gone and announced before the front end hears of the new
  // limit.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"history-changed", "settings-changed"}));

  fakes().shell.ClearEvents();
  ASSERT_TRUE(Update(lower).ok());  // nothing changed: still saved and announced
  EXPECT_EQ(EventNames(), std::vector<std::string>{"settings-changed"});
}

TEST_F(SettingsCommandsTest, RefusedLaunchAtSignInSavesTheRestWithoutEvents) {
  fakes().autostart.Refuse("Windows didn't allow Pelta to start at sign-in.");
  fakes().shell.ClearEvents();
  db::Settings wanted;
  wanted.launch_at_startup = true;
  wanted.max_images = 42;

  auto saved = Update(wanted);

  // The call fails as a whole although part of it was saved. The reason is only searched for,
  // since the message may hold more text around it.
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.message().find("Windows didn't allow Pelta to start at sign-in."),
            std::string::npos)
      << saved.message();
  EXPECT_EQ(Stored().max_images, 42u);
  // The stored flag stays off, in line with what the system allowed.
  EXPECT_FALSE(Stored().launch_at_startup);
  EXPECT_TRUE(fakes().shell.events().empty());
}

TEST_F(SettingsCommandsTest, SwitchingThePreviewReplacesThePopup) {
  // A copy of the rectangle, so the save below cannot change it.
  const auto before = fakes().shell.window("popup").rect;
  db::Settings wanted;
  wanted.show_preview = false;

  ASSERT_TRUE(Update(wanted).ok());

  EXPECT_NE(fakes().shell.window("popup").rect, before);
}

}  // namespace
}  // namespace pelta
