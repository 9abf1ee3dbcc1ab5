// Status snapshot, the recording switch, consent and notices.
#include "state/status.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/status_commands.h"
#include "app/tray_icons.h"
#include "app/tray_menu.h"
#include "app_fixture.h"

namespace pelta::app {
namespace {

using StatusTest = AppShellTest;

// Counts occurrences rather than lines: two matches in one line give 2. The search resumes one
// character after each match, so overlapping matches count too, and "aa" is found twice in "aaa".
int count_lines_containing(const std::string& text, const std::string& needle) {
  int count = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
    ++count;
  }
  return count;
}

// The dump is compared as a whole string, so a renamed, added or reordered field fails as well as
// a wrong value. Unset texts must appear as null and not be left out.
TEST_F(StatusTest, SnapshotHasEveryFieldInOrder) {
  EXPECT_EQ(status_json(status_snapshot(state())).dump(),
            R"({"recording":false,"consentGiven":false,"monitorOk":false,)"
            R"("hotkey":"Control+Alt+V","hotkeyError":null,"notice":null,)"
            R"("updateAvailable":null,"trayMissing":false})");

  // The fields below are set one by one, but nothing here sets the recording flag: it turns true
  // in the second dump through store_consent.
  store_consent(true);
  state().monitor_ok = true;
  state().hotkey_error.set("Couldn't register it.");
  state().notice.set("Too large.");
  state().update_available.set("1.1.0");
  EXPECT_EQ(status_json(status_snapshot(state())).dump(),
            R"({"recording":true,"consentGiven":true,"monitorOk":true,)"
            R"("hotkey":"Control+Alt+V","hotkeyError":"Couldn't register it.",)"
            R"("notice":"Too large.","updateAvailable":"1.1.0","trayMissing":false})");
}

// The refusal must leave the flag, the stored setting and the event list untouched, so no window
// is told of a change that did not happen.
TEST_F(StatusTest, RecordingCannotStartBeforeConsent) {
  auto answer = set_recording(ctx(), true);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.message(), "Review the privacy notice and turn on recording in Settings first.");
  const StatusRecord status = status_snapshot(state());
  EXPECT_FALSE(status.recording);
  EXPECT_FALSE(status.consent_given);
  EXPECT_FALSE(state().settings_snapshot().recording_enabled);
  EXPECT_TRUE(event_names().empty());
}

TEST_F(StatusTest, ConsentStartsRecordingEvenWhenLaunchAtSignInIsRefused) {
  // The tray must exist before consent is given, so that its tooltip can be seen to follow.
  ASSERT_TRUE(build_tray(ctx()).ok());
  fake().autostart.Refuse("Your organization's policy doesn't allow Pelta to start at sign-in.");
  fake().clipboard.SetText(platform::kNoWindow, "copied before consent");
  // The sequence number is read after the early copy. Finding the same number in
  // last_clipboard_seq later means that this copy counts as already handled.
  const std::uint32_t seq_before = fake().clipboard.sequence_number();

  auto answer = give_consent(ctx());
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_TRUE(answer->consent_given);
  EXPECT_TRUE(answer->recording);
  // A refused launch at sign-in costs only that setting and one log line; consent and recording
  // still succeed.
  EXPECT_FALSE(state().settings_snapshot().launch_at_startup);
  EXPECT_EQ(count_lines_containing(log_text(), "couldn't turn on launch at sign-in: "), 1);
  // What was on the clipboard before recording started is not recorded.
  EXPECT_EQ(state().last_clipboard_seq.load(), seq_before);

  // The exact list also fixes the order: the settings are announced before the status.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"settings-changed", "status-changed"}));
  EXPECT_EQ(last_payload("settings-changed")["consentGiven"], true);
  EXPECT_EQ(last_payload("status-changed")["recording"], true);
  EXPECT_EQ(fake().tray.tooltip(), "Pelta — recording");

  // The consent is stored, not only held in memory.
  std::lock_guard lock(state().db_mutex);
  // Reads the settings back from the database, under its mutex, instead of trusting the snapshot
  // in memory.
  const db::Settings stored = db::load_settings(*state().db);
  EXPECT_TRUE(stored.consent_given);
  EXPECT_TRUE(stored.recording_enabled);
}

TEST_F(StatusTest, ConsentTurnsLaunchAtSignInOn) {
  auto answer = give_consent(ctx());
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_TRUE(fake().autostart.is_enabled());
  EXPECT_TRUE(state().settings_snapshot().launch_at_startup);
  EXPECT_EQ(log_text().find("couldn't turn on launch at sign-in"), std::string::npos);
}

TEST_F(StatusTest, FailedSaveLeavesRecordingAsItWas) {
  // Consent is stored while the table still exists. Dropping the table afterwards makes only the
  // switch-off fail.
  store_consent(true);
  {
    std::lock_guard lock(state().db_mutex);
    ASSERT_TRUE(state().db->exec("DROP TABLE settings").ok());
  }
  auto answer = set_recording(ctx(), false);
  ASSERT_FALSE(answer.ok());
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // database's own wording open.
  EXPECT_EQ(answer.message().rfind("couldn't save settings: ", 0), 0u) << answer.message();
  // Recording goes on after the failed save, so the running flag and the settings still agree.
  EXPECT_TRUE(state().recording.load());
  EXPECT_TRUE(state().settings_snapshot().recording_enabled);
  EXPECT_TRUE(event_names().empty());
}

// A second notice replaces the first; they do not queue up. After one dismissal the field is
// therefore null, not the older text.
TEST_F(StatusTest, OneNoticeAtATimeAndDismissAlwaysAnnounces) {
  set_notice(ctx(), "Couldn't bring over your history from Hoardly (locked).");
  set_notice(ctx(), "That image was too large to save.");
  EXPECT_EQ(last_payload("status-changed")["notice"], "That image was too large to save.");

  ASSERT_TRUE(dismiss_notice(ctx()).ok());
  EXPECT_EQ(last_payload("status-changed")["notice"], nullptr);
  ASSERT_TRUE(dismiss_notice(ctx()).ok());
  // Two notices and two dismissals make four events. The second dismissal had nothing to clear and
  // is still announced.
  EXPECT_EQ(fake().shell.event_count("status-changed"), 4);
}

}  // namespace
}  // namespace pelta::app
