// The data folder and every file of the history are the user's alone,
// whatever the umask, and a database the program cannot write is refused
// at start-up instead of failing every capture later.
#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/storage_open.h"
#include "base/log.h"
#include "db/open.h"
#include "db/schema.h"
#include "support/temp_dir.h"

namespace pelta {
namespace {

using testing::TempDir;

constexpr uid_t kNobody = 65534;

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

void exec_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

// A schema-version-1 history, so opening it makes a backup.
void write_v1_database(const std::filesystem::path& path) {
  exec_sql(path, std::string(db::kMigrations[0].script) + "PRAGMA user_version = 1;");
}

class PrivateFilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::umask(saved_umask_);
    close_log_for_testing();
  }
  // Opens the history as start-up does and keeps the connection open, so
  // the write-ahead log and its index exist while the modes are checked.
  void OpenStorage(const std::filesystem::path& data_dir) {
    auto opened = app::open_storage(data_dir);
    auto* storage = std::get_if<app::OpenedStorage>(&opened);
    ASSERT_NE(storage, nullptr) << std::get<app::OpenFailure>(opened).message;
    storage_ = std::move(*storage);
    ASSERT_TRUE(storage_.db->exec("INSERT INTO settings VALUES ('probe', '1')").ok());
  }

  TempDir root_;
  app::OpenedStorage storage_;
  mode_t saved_umask_ = ::umask(022);
};

TEST_F(PrivateFilesTest, EveryFileIsOwnerOnlyWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
    ::umask(mask);
    const auto data_dir = root_.path() / ("umask" + std::to_string(mask)) / "com.pelta.app";
    const auto old_dir = data_dir.parent_path() / "com.hoardly.app";
    std::filesystem::create_directories(old_dir);
    // The folder above both is the test's, made under the umask; one that
    // everyone may write to would be refused.
    ASSERT_EQ(::chmod(data_dir.parent_path().c_str(), 0755), 0);
    write_v1_database(old_dir / "hoardly.db");  // imported, then backed up

    OpenStorage(data_dir);
    EXPECT_FALSE(storage_.import_failure.has_value()) << *storage_.import_failure;
    EXPECT_EQ(mode_of(data_dir), 0700u);
    for (const char* name :
         {"pelta.db", "pelta.db-wal", "pelta.db-shm", "pelta.log", "pelta.v1.bak"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(std::filesystem::exists(data_dir / name));
      EXPECT_EQ(mode_of(data_dir / name), 0600u);
    }
    storage_ = {};
    close_log_for_testing();
  }
}

TEST_F(PrivateFilesTest, OpenFolderAndFilesOfAnEarlierVersionAreTightened) {
  const auto data_dir = root_.path() / "com.pelta.app";
  std::filesystem::create_directories(data_dir);
  write_v1_database(data_dir / "pelta.db");
  testing::write_file(data_dir / "pelta.log", "1 starting v1.0.1\n");
  ASSERT_EQ(::chmod(data_dir.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((data_dir / "pelta.db").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((data_dir / "pelta.log").c_str(), 0644), 0);

  OpenStorage(data_dir);
  EXPECT_EQ(mode_of(data_dir), 0700u);
  for (const char* name :
       {"pelta.db", "pelta.db-wal", "pelta.db-shm", "pelta.log", "pelta.v1.bak"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(mode_of(data_dir / name), 0600u);
  }
}

// Runs `body` in a child process without root's right to write any file;
// returns the child's exit status.
template <typename Body>
int run_unprivileged(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(90);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(PrivateFilesTest, ReadOnlyDatabaseIsAFatalOpenError) {
  const auto data_dir = root_.path() / "com.pelta.app";
  std::filesystem::create_directories(data_dir);
  exec_sql(data_dir / "pelta.db",
           std::string(db::kMigrations[0].script) + std::string(db::kMigrations[1].script) +
               std::string(db::kMigrations[2].script) + "PRAGMA user_version = 3;");
  const std::string before = testing::read_file(data_dir / "pelta.db");
  if (::geteuid() == 0) {
    for (const auto& path : {root_.path(), data_dir, data_dir / "pelta.db"}) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
  }
  ASSERT_EQ(::chmod((data_dir / "pelta.db").c_str(), 0444), 0);

  const int status = run_unprivileged([&] {
    auto opened = app::open_storage(data_dir);
    const auto* failure = std::get_if<app::OpenFailure>(&opened);
    if (failure == nullptr) return 1;
    if (failure->stage != app::OpenFailure::Stage::kDatabase) return 2;
    return failure->message == db::kReadOnlyDatabaseError ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::read_file(data_dir / "pelta.db"), before);
  EXPECT_NE(testing::read_file(data_dir / "pelta.log")
                .find(" fatal: " + std::string(db::kReadOnlyDatabaseError) + "\n"),
            std::string::npos);
}

TEST(SecureDeleteTest, IsSwitchedOnExplicitly) {
  TempDir dir;
  auto db = db::open_database(dir.path() / "pelta.db");
  ASSERT_TRUE(db.ok()) << db.message();
  auto pragma = (*db)->prepare("PRAGMA secure_delete");
  ASSERT_TRUE(pragma.ok() && pragma->step().value());
  EXPECT_EQ(pragma->column_int64(0), 1);
}

}  // namespace
}  // namespace pelta
