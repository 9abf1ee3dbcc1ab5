// Start-up on the fake desktop with real files in a temporary data folder.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

#include "app/data_dir.h"
#include "capture/capture_store.h"
#include "db/settings.h"
#include "support/running_app.h"

namespace pelta {
namespace {

using testing::read_file;

// Start() keeps the running app in app_, on the fixture's own folder and fakes. A test that starts
// twice drops app_ and closes the log before the second start. Seed() leaves an earlier run's
// files behind, and WriteFutureDatabase() a file that run_startup must refuse.
class StartupTest : public testing::RunningAppFixture {
 protected:
  // Writes a database file whose schema version is from the future.
  void WriteFutureDatabase() {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((data_dir() / "pelta.db").c_str(), &raw), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE t(x); PRAGMA user_version = " + std::to_string(db::kSchemaVersion + 1) + ";";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }

  // Stores settings into the data folder as an earlier run would have.
  static void Seed(const std::filesystem::path& dir, const db::Settings& settings) {
    // The seeding run gets a platform of its own, so its windows, tray and autostart state don't
    // reach the test's fakes; only the files in dir carry over. Declared before seed, it also
    // outlives the app that uses it.
    auto fakes = platform::CreateFakePlatform();
    auto seed = app::run_startup(fakes->platform,
                                 {.data_dir = dir, .desktop = false, .retention_thread = false});
    ASSERT_NE(seed.app, nullptr);
    ASSERT_TRUE(db::store_settings(*seed.app->state->db, settings).ok());
    // The log is shared by the process, so it is closed here before the test's own start opens
    // one.
    close_log_for_testing();
  }
};

TEST_F(StartupTest, NewerDatabaseIsFatalWithTheBoxAndLeftUntouched) {
  WriteFutureDatabase();
  const auto before = read_file(data_dir() / "pelta.db");

  auto started = app::run_startup(fakes().platform, {.data_dir = data_dir()});

  EXPECT_EQ(started.app, nullptr);
  EXPECT_EQ(started.exit_status, 1);
  const auto boxes = fakes().shell.error_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Built from kSchemaVersion so that a schema change needs no edit here: at version 5 it would
  // say that v6 is newer than v5. The box and the log line must both carry this same text.
  const std::string error = "database schema v" + std::to_string(db::kSchemaVersion + 1) +
                            " is newer than this version of Pelta supports (v" +
                            std::to_string(db::kSchemaVersion) +
                            "). Update Pelta, or move the database aside to start fresh.";
  EXPECT_EQ(boxes[0].first, "Pelta can't start");
  EXPECT_EQ(boxes[0].second, "Pelta couldn't open its history database.\n\n" + error +
                                 "\n\nDatabase: " + (data_dir() / "pelta.db").string() +
                                 "\n\nYour data has not been modified.");
  EXPECT_EQ(read_file(data_dir() / "pelta.db"), before);
  EXPECT_NE(read_file(data_dir() / "pelta.log").find(" fatal: " + error + "\n"), std::string::npos);
}

TEST_F(StartupTest, SecretsThatExpiredWhileStoppedAreGoneAtStart) {
  Start({.desktop = false});
  ASSERT_TRUE(capture::capture_text(ctx(), "Xk9#mPq2$LzR7w", {}, std::nullopt).ok());
  ASSERT_TRUE(capture::capture_text(ctx(), "ordinary", {}, std::nullopt).ok());
  // Count hands back the query's one number, here the expiry time itself. The query finds just the
  // secret's row, as the ordinary text has no expiry.
  const std::int64_t due = Count("SELECT expires_at FROM entries WHERE expires_at IS NOT NULL");
  app_.reset();
  close_log_for_testing();

  // The clock is set before the start because expiry is judged during it. At due - 1 both entries
  // stay; at due the secret goes, so the limit itself already counts as expired.
  fakes().clock.SetNowUnixMs(due - 1);
  Start({.desktop = false});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM entries"), 2) << "one millisecond early";
  app_.reset();
  close_log_for_testing();

  fakes().clock.SetNowUnixMs(due);
  Start({.desktop = false});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM entries"), 1);
  // Shows that the entry left is the ordinary one.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM entries WHERE secret_kind IS NOT NULL"), 0);
}

TEST_F(StartupTest, FreshFolderGetsDatabaseLogAndTheSettingsWindow) {
  Start();
  // Window work is queued for the UI, so the queue is run before the window is checked.
  fakes().shell.RunUiTasks();

  EXPECT_TRUE(std::filesystem::exists(data_dir() / "pelta.db"));
  EXPECT_NE(read_file(data_dir() / "pelta.log").find(" starting v1.0.2\n"), std::string::npos);
  EXPECT_EQ(state().settings_snapshot(), db::Settings{});
  EXPECT_FALSE(state().recording.load());
  EXPECT_TRUE(fakes().shell.window("settings").visible);
  EXPECT_TRUE(fakes().tray.exists());
}

TEST_F(StartupTest, WindowAtStartDependsOnAutostartAndConsent) {
  // The window stays hidden just for an autostart with consent; a missing consent or a start by
  // hand shows it.
  struct Case {
    bool consent;
    bool autostart;
    bool settings_window;
  };
  for (const Case c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
    SCOPED_TRACE(::testing::Message() << "consent " << c.consent << ", autostart " << c.autostart);
    testing::TempDir dir;
    auto fakes = platform::CreateFakePlatform();
    db::Settings settings;
    settings.consent_given = c.consent;
    Seed(dir.path(), settings);
    auto started = app::run_startup(
        fakes->platform,
        {.data_dir = dir.path(), .autostart = c.autostart, .retention_thread = false});
    ASSERT_NE(started.app, nullptr);
    fakes->shell.RunUiTasks();
    EXPECT_EQ(fakes->shell.window("settings").visible, c.settings_window);
    close_log_for_testing();
  }
}

TEST_F(StartupTest, LaunchAtSignInIsReconciledAndTheOldEntryMoved) {
  fakes().autostart.SetLegacyEntry(true);

  Start();

  EXPECT_FALSE(fakes().autostart.legacy_entry_present());
  EXPECT_TRUE(fakes().autostart.is_enabled());
  EXPECT_TRUE(state().settings_snapshot().launch_at_startup);
  EXPECT_NE(
      read_file(data_dir() / "pelta.log").find("moved launch-at-sign-in entry to the new name"),
      std::string::npos);
}

TEST_F(StartupTest, SettingFollowsALaunchEntryTheUserRemoved) {
  db::Settings settings;
  settings.consent_given = true;
  settings.recording_enabled = true;
  settings.launch_at_startup = true;
  Seed(data_dir(), settings);
  // Seed() stored true, while the system's entry is now off. The system wins for this one setting,
  // and the recording check below shows that the stored recording choice is kept.
  fakes().autostart.SetEnabled(false);

  Start();

  EXPECT_FALSE(state().settings_snapshot().launch_at_startup);
  EXPECT_TRUE(state().recording.load());
}

TEST_F(StartupTest, FailedImportBecomesANoticeAndIsTriedAgain) {
  // A folder where the old database should be makes the copy fail.
  const auto old_dir = data_dir() / "com.hoardly.app";
  const auto pelta_dir = data_dir() / "com.pelta.app";
  std::filesystem::create_directories(old_dir / "hoardly.db");
  std::filesystem::create_directories(pelta_dir);

  auto started = app::run_startup(
      fakes().platform, {.data_dir = pelta_dir, .desktop = false, .retention_thread = false});

  ASSERT_NE(started.app, nullptr);
  const auto notice = started.app->state->notice.get();
  ASSERT_TRUE(notice.has_value());
  // The cause in the parentheses can differ between systems, so just the text around it is
  // compared.
  EXPECT_TRUE(notice->starts_with("Couldn't bring over your history from Hoardly ("));
  EXPECT_TRUE(
      notice->ends_with("). It's still in the old folder; Pelta will try again next launch."));
}

TEST(DataDir, FollowsXdgDataHomeThenHome) {
  const char* saved_xdg = std::getenv("XDG_DATA_HOME");
  const char* saved_home = std::getenv("HOME");
  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(*app::resolve_data_dir(std::nullopt), "/x/data/com.pelta.app");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/u", 1);
  // A relative XDG_DATA_HOME is ignored, which leaves HOME with .local/share.
  EXPECT_EQ(*app::resolve_data_dir(std::nullopt), "/home/u/.local/share/com.pelta.app");
  // A given path is used as it is, with no app folder added, whatever the environment says.
  EXPECT_EQ(*app::resolve_data_dir(std::filesystem::path("/given")), "/given");
  saved_xdg ? ::setenv("XDG_DATA_HOME", saved_xdg, 1) : ::unsetenv("XDG_DATA_HOME");
  saved_home ? ::setenv("HOME", saved_home, 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace pelta
