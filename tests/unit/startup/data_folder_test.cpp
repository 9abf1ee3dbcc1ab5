// The data folder at start-up: a folder that cannot be created is reported
// with its reason; a folder or history file another user could read or
// change is refused before anything is written, and so is a folder or a
// history file that is a symbolic link, or a folder whose parent another
// user controls; the folders the program creates are its user's alone; the backups made before a
// migration go once their grace period is over; an expired secret leaves no trace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

// Serves as both user and group id in the chown calls. Those cases run as root, so this id stands
// for another user.
constexpr uid_t kNobody = 65534;
constexpr int kExitStartupFailed = 2;

// Returns the permission bits including setuid, setgid and sticky. A path that cannot be read
// gives 0, which matches none of the modes expected here, so a missing folder fails the
// comparison.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

app::StartupResult start(const fs::path& data_dir) {
  auto fakes = platform::CreateFakePlatform();
  auto started = app::run_startup(
      fakes->platform, {.data_dir = data_dir, .desktop = false, .retention_thread = false});
  // The log is state of the whole process, so it is closed before the next start in the same test
  // opens one in another folder.
  close_log_for_testing();
  return started;
}

TEST(DataFolderTest, AFolderThatCannotBeCreatedSaysWhy) {
  TempDir root;
  // A plain file in the middle of the path makes the creation fail for root too, which a folder
  // without write permission would not.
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
  // With umask 0 nothing is masked, so 0700 can only come from the mode the program asks for. The
  // old mask is restored before the first ASSERT, which may leave the test early and would
  // otherwise hand umask 0 to the tests after it.
  const mode_t saved = ::umask(0);
  const fs::path wanted = root.path() / "home" / ".local" / "share" / "com.pelta.app";
  const auto started = start(wanted);
  ::umask(saved);
  ASSERT_NE(started.app, nullptr) << started.error;
  // Lists each level that start had to create, not just the data folder at the end.
  for (const fs::path& folder :
       {wanted, wanted.parent_path(), wanted.parent_path().parent_path(), root.path() / "home"}) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
}

// What another user may own or open in the data folder, and the sentence
// that refuses it.
struct ForeignCase {
  const char* name;
  // Set before the start and compared after it, to show that a refusal does not change the mode.
  mode_t folder_mode;
  bool folder_foreign;
  const char* foreign_file;  // nullptr: none
  // The middle of the message, between the refused path and the advice to use another folder.
  std::string problem;
};

TEST(DataFolderTest, AFolderOrHistoryAnotherUserControlsIsRefusedUntouched) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "making files of another user needs root";
  }
  // A foreign folder gets the same sentence at 0700 and at 0777: the owner decides, not the mode.
  // The write-ahead log is checked like the database because SQLite keeps recent changes in it.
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
    // The path the message must name: the folder itself, or the foreign file inside it.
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
    // The 0777 case matters here: a start that tightened the folder first and refused it
    // afterwards would leave 0700.
    EXPECT_EQ(mode_of(folder), c.folder_mode) << "left as it was";
    EXPECT_FALSE(fs::exists(folder / "pelta.log")) << "nothing written into it";
    // In the case where the test itself made pelta.db, the file exists anyway, so its absence
    // proves something in the other cases only.
    if (c.foreign_file == nullptr || std::string(c.foreign_file) != "pelta.db") {
      EXPECT_FALSE(fs::exists(folder / "pelta.db"));
    }
  }
}

// A link in place of the data folder, the history or the log would have
// Pelta write where the link points; a parent folder another user may
// change lets them move the data folder away and put theirs in its place.
TEST(DataFolderTest, LinksAndParentsOthersControlAreRefusedAndNothingIsWrittenThroughThem) {
  struct Case {
    const char* name;
    // Prepares the case under `root`; returns the data folder to start with.
    std::function<fs::path(const fs::path& root)> prepare;
    // Builds the expected message from the root, because the temporary path is known only once the
    // case runs.
    std::function<std::string(const fs::path& root)> error;
    bool needs_root = false;
  };
  // Makes a data folder that is the user's own and 0700, so the link inside it is the one ground
  // for refusal. The link points to the victim file, which the loop writes before it calls
  // prepare.
  const auto folder_with_link = [](const fs::path& root, const char* name) {
    fs::create_directories(root / "data");
    ::chmod((root / "data").c_str(), 0700);
    fs::create_symlink(root / "victim", root / "data" / name);
    return root / "data";
  };
  const auto file_link_error = [](const fs::path& root, const char* name) {
    return "Pelta won't keep its history in " + (root / "data" / name).string() +
           ": the file is a symbolic link, through which Pelta would write elsewhere. Remove "
           "the link.";
  };
  const Case cases[] = {
      {"the data folder is a link",
       [](const fs::path& root) {
         // The target would pass as a data folder by itself, being private and the user's own;
         // only the link in front of it is refused.
         fs::create_directories(root / "victim-folder");
         ::chmod((root / "victim-folder").c_str(), 0700);
         fs::create_directory_symlink(root / "victim-folder", root / "data");
         return root / "data";
       },
       [](const fs::path& root) {
         return "Pelta won't keep its history in " + (root / "data").string() +
                ": it is a symbolic link or not a folder. Give the folder itself with "
                "--data-dir.";
       }},
      {"the history is a link",
       [&](const fs::path& root) { return folder_with_link(root, "pelta.db"); },
       [&](const fs::path& root) { return file_link_error(root, "pelta.db"); }},
      {"the log is a link",
       [&](const fs::path& root) { return folder_with_link(root, "pelta.log"); },
       [&](const fs::path& root) { return file_link_error(root, "pelta.log"); }},
      {"the write-ahead log is a link",
       [&](const fs::path& root) { return folder_with_link(root, "pelta.db-wal"); },
       [&](const fs::path& root) { return file_link_error(root, "pelta.db-wal"); }},
      {"a parent others may write to",
       [](const fs::path& root) {
         // The umask would normally strip write permission for others from a new folder, so chmod
         // sets it explicitly afterwards. The message names this parent and not the data folder
         // below it.
         fs::create_directories(root / "open" / "data");
         ::chmod((root / "open").c_str(), 0777);
         return root / "open" / "data";
       },
       [](const fs::path& root) {
         return "Pelta won't keep its history in " + (root / "open").string() +
                ": other users can write to a folder above the data folder and could put their "
                "own in its place. Use a folder of your own.";
       }},
      {"a parent of another user",
       [](const fs::path& root) {
         // Only the parent changes hands; the data folder inside still belongs to the user running
         // the test.
         fs::create_directories(root / "theirs" / "data");
         ::chown((root / "theirs").c_str(), kNobody, kNobody);
         return root / "theirs" / "data";
       },
       [](const fs::path& root) {
         return "Pelta won't keep its history in " + (root / "theirs").string() +
                ": a folder above the data folder belongs to another user, who could put their "
                "own in its place. Use a folder of your own.";
       },
       /*needs_root=*/true},
  };
  const std::string kVictim = "the file the link points to";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves out this one case, whereas GTEST_SKIP would end the test and drop the cases that need
    // no root.
    if (c.needs_root && ::geteuid() != 0) continue;  // making another user's folder needs root
    TempDir root;
    // The content and the mode 0644 are both compared after the start: writing through the link
    // would change the first, tightening permissions through it the second.
    testing::write_file(root.path() / "victim", kVictim);
    ::chmod((root.path() / "victim").c_str(), 0644);
    const fs::path folder = c.prepare(root.path());

    const auto started = start(folder);
    EXPECT_EQ(started.app, nullptr);
    EXPECT_EQ(started.exit_status, kExitStartupFailed);
    EXPECT_EQ(started.error, c.error(root.path()));
    EXPECT_EQ(testing::read_file(root.path() / "victim"), kVictim) << "nothing written through";
    EXPECT_EQ(mode_of(root.path() / "victim"), 0644u);
    // lstat does not follow a link in the last part of the path. Where pelta.db is itself the
    // link, stat would report the victim as a regular file and fail the case. When the data folder
    // is the link, the first path still reaches into victim-folder, so a database created there is
    // found.
    for (const fs::path& written :
         {folder / "pelta.db", root.path() / "victim-folder" / "pelta.log"}) {
      struct stat info {};
      EXPECT_FALSE(::lstat(written.c_str(), &info) == 0 && S_ISREG(info.st_mode)) << written;
    }
  }
}

class StartupTracesTest : public testing::RunningAppFixture {};

TEST_F(StartupTracesTest, BackupsGoSevenDaysAfterTheMigrationAndAnExpiredSecretLeavesNoTrace) {
  constexpr char kSecret[] = "Qz7#vJx4$Wk9qZj2";
  Start({.desktop = false});
  ASSERT_TRUE(capture::capture_text(ctx(), kSecret, {}, std::nullopt).ok());
  ASSERT_TRUE(capture::capture_text(ctx(), "ordinary", {}, std::nullopt).ok());
  // The capture must have recognised the first text as a secret; otherwise it would get no expiry
  // and the rest would prove nothing.
  ASSERT_EQ(Count("SELECT COUNT(*) FROM entries WHERE secret_kind IS NOT NULL"), 1);
  // Reads a value rather than a count: the expiry of the secret, from which the backup times and
  // the clock of the second start are derived.
  const std::int64_t due = Count("SELECT expires_at FROM entries WHERE expires_at IS NOT NULL");
  // Ends the first run, so that the second Start opens the same history afresh, as after a
  // restart.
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
    // Splits milliseconds into seconds and nanoseconds: 1234 ms becomes 1 s and 234,000,000 ns.
    // The entries set the access and the modification time, in that order.
    const timespec times[2] = {{written / 1000, (written % 1000) * 1'000'000},
                               {written / 1000, (written % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }

  // The clock stands exactly at the expiry, so the secret must count as expired at that very
  // millisecond, and a backup exactly as old as the grace period must go. One entry, the ordinary
  // text, remains.
  fakes().clock.SetNowUnixMs(due);
  Start({.desktop = false});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM entries"), 1);
  EXPECT_FALSE(fs::exists(old_backup));
  EXPECT_TRUE(fs::exists(new_backup));
  // Deleting a row does not by itself clear its bytes from free database pages or the write-ahead
  // log, so the files are searched for pieces of the secret.
  EXPECT_EQ(testing::fragments_left(kSecret, testing::database_files(data_dir() / "pelta.db")),
            std::set<std::string>{});
}

}  // namespace
}  // namespace pelta
