// The data folder at start-up: a folder that cannot be created is reported
// with its reason; a folder or history file another user could read or
// change is refused before anything is written; the folders the program
// creates are its user's alone; the backups made before a migration go
// once their grace period is over; an expired secret leaves no trace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/startup.h"
#include "base/log.h"
#include "capture/capture_store.h"
#include "db/erase_traces.h"
#include "db/open.h"
#include "platform/fake/fake_platform.h"
#include "support/file_fragments.h"
#include "support/running_app.h"

namespace pelta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr uid_t kNobody = 65534;
constexpr int kExitStartupFailed = 2;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

app::StartupResult start(const fs::path& data_dir) {
  auto fakes = platform::CreateFakePlatform();
  auto started = app::run_startup(
      fakes->platform, {.data_dir = data_dir, .desktop = false, .retention_thread = false});
  close_log_for_testing();
  return started;
}

TEST(DataFolderTest, AFolderThatCannotBeCreatedSaysWhy) {
  TempDir root;
  testing::write_file(root.path() / "plain-file", "x");
  const fs::path wanted = root.path() / "plain-file" / "com.pelta.app";

  const auto started = start(wanted);
  EXPECT_EQ(started.app, nullptr);
  EXPECT_EQ(started.exit_status, kExitStartupFailed);
  EXPECT_EQ(started.error, "Pelta couldn't create its data folder: cannot create " +
                               wanted.string() + ": Not a directory");
}

TEST(DataFolderTest, MissingParentsAreCreatedOwnerOnlyWhateverTheUmask) {
  TempDir root;
  const mode_t saved = ::umask(0);
  const fs::path wanted = root.path() / "home" / ".local" / "share" / "com.pelta.app";
  const auto started = start(wanted);
  ::umask(saved);
  ASSERT_NE(started.app, nullptr) << started.error;
  for (const fs::path& folder :
       {wanted, wanted.parent_path(), wanted.parent_path().parent_path(), root.path() / "home"}) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
}

// What another user may own or open in the data folder, and the sentence
// that refuses it.
struct ForeignCase {
  const char* name;
  mode_t folder_mode;
  bool folder_foreign;
  const char* foreign_file;  // nullptr: none
  std::string problem;
};

TEST(DataFolderTest, AFolderOrHistoryAnotherUserControlsIsRefusedUntouched) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "making files of another user needs root";
  }
  const ForeignCase cases[] = {
      {"another user's folder", 0700, true, nullptr,
       "the folder belongs to another user, who could read the history"},
      {"another user's open folder", 0777, true, nullptr,
       "the folder belongs to another user, who could read the history"},
      {"own folder, another user's history", 0700, false, "pelta.db",
       "the file belongs to another user, who could read the history"},
      {"own folder, another user's write-ahead log", 0700, false, "pelta.db-wal",
       "the file belongs to another user, who could read the history"},
  };
  for (const ForeignCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path folder = root.path() / "shared";
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    if (c.folder_foreign) {
      ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    }
    fs::path refused = folder;
    if (c.foreign_file != nullptr) {
      refused = folder / c.foreign_file;
      testing::write_file(refused, "");
      ASSERT_EQ(::chown(refused.c_str(), kNobody, kNobody), 0);
    }

    const auto started = start(folder);
    EXPECT_EQ(started.app, nullptr);
    EXPECT_EQ(started.exit_status, kExitStartupFailed);
    EXPECT_EQ(started.error, "Pelta won't keep its history in " + refused.string() + ": " +
                                 c.problem + ". Use a folder of your own.");
    EXPECT_EQ(mode_of(folder), c.folder_mode) << "left as it was";
    EXPECT_FALSE(fs::exists(folder / "pelta.log")) << "nothing written into it";
    if (c.foreign_file == nullptr || std::string(c.foreign_file) != "pelta.db") {
      EXPECT_FALSE(fs::exists(folder / "pelta.db"));
    }
  }
}

class StartupTracesTest : public testing::RunningAppFixture {};

TEST_F(StartupTracesTest, BackupsGoSevenDaysAfterTheMigrationAndAnExpiredSecretLeavesNoTrace) {
  constexpr char kSecret[] = "Qz7#vJx4$Wk9qZj2";
  Start({.desktop = false});
  ASSERT_TRUE(capture::capture_text(ctx(), kSecret, {}, std::nullopt).ok());
  ASSERT_TRUE(capture::capture_text(ctx(), "ordinary", {}, std::nullopt).ok());
  ASSERT_EQ(Count("SELECT COUNT(*) FROM entries WHERE secret_kind IS NOT NULL"), 1);
  const std::int64_t due = Count("SELECT expires_at FROM entries WHERE expires_at IS NOT NULL");
  app_.reset();
  close_log_for_testing();

  // Two backups as migrations would leave them: one written 7 days before
  // the start, one a millisecond later.
  const std::int64_t grace_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(db::kMigrationBackupGraceHours).count();
  const fs::path old_backup = db::backup_path(data_dir() / "pelta.db", 3);
  const fs::path new_backup = db::backup_path(data_dir() / "pelta.db", 4);
  for (const auto& [file, written] :
       {std::pair{old_backup, due - grace_ms}, std::pair{new_backup, due - grace_ms + 1}}) {
    testing::write_file(file, "copy");
    const timespec times[2] = {{written / 1000, (written % 1000) * 1'000'000},
                               {written / 1000, (written % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }

  fakes().clock.SetNowUnixMs(due);
  Start({.desktop = false});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM entries"), 1);
  EXPECT_FALSE(fs::exists(old_backup));
  EXPECT_TRUE(fs::exists(new_backup));
  EXPECT_EQ(testing::fragments_left(kSecret, testing::database_files(data_dir() / "pelta.db")),
            std::set<std::string>{});
}

}  // namespace
}  // namespace pelta
