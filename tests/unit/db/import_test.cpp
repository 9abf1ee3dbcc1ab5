// Import of the older product's history: the copy on first launch, the
// untouched original, the stale temporary file, and the retry after a
// failed attempt that merges instead of replacing.
#include "db/import.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "db/open.h"
#include "db/schema.h"
#include "db_fixture.h"

namespace pelta::db::testing {
namespace {

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = root_.path() / "com.pelta.app";
    old_dir_ = root_.path() / "com.hoardly.app";
    std::filesystem::create_directories(data_dir_);
    db_path_ = data_dir_ / "pelta.db";
    old_path_ = old_dir_ / "hoardly.db";
    ASSERT_TRUE(open_log(data_dir_ / "pelta.log"));
  }
  void TearDown() override { close_log_for_testing(); }

  // An old history at schema version 2 with two items, one snippet and
  // settings.
  void write_old_history() {
    std::filesystem::create_directories(old_dir_);
    std::string sql =
        std::string(kMigrations[0].script) + std::string(kMigrations[1].script) +
        "INSERT INTO entries(content, hash, char_count, line_count, created_at, "
        "last_used_at, favorite) VALUES "
        "('old one', 'h-old-1', 7, 1, 1, 1, 0), ('shared', 'h-shared', 6, 1, 2, 2, 1);"
        "INSERT INTO entry_data VALUES (1, 'html', x'3c623e');"
        "INSERT INTO snippets(name, content, created_at, updated_at) "
        "VALUES ('sig', 'Regards', 5, 5);"
        "INSERT INTO settings VALUES ('app', '{\"maxEntries\":500}');"
        "PRAGMA user_version = 2;";
    exec_on_file(old_path_, sql);
  }

  std::string log_text() { return read_file(data_dir_ / "pelta.log"); }

  TempDir root_;
  std::filesystem::path data_dir_, old_dir_, db_path_, old_path_;
};

TEST_F(ImportTest, NothingToImportIsSilent) {
  EXPECT_TRUE(import_due(data_dir_, db_path_));
  EXPECT_TRUE(import_old_history(data_dir_, db_path_).ok());
  EXPECT_FALSE(std::filesystem::exists(db_path_));
  EXPECT_EQ(log_text(), "");
}

TEST_F(ImportTest, FirstLaunchCopiesTheOldHistoryAndLeavesItUntouched) {
  write_old_history();
  const std::string before = read_file(old_path_);
  // A stale temporary copy of an earlier failed attempt.
  { std::ofstream(data_dir_ / "pelta.importing") << "stale"; }

  ASSERT_TRUE(import_old_history(data_dir_, db_path_).ok());
  EXPECT_EQ(read_file(old_path_), before);
  EXPECT_FALSE(std::filesystem::exists(data_dir_ / "pelta.importing"));
  EXPECT_NE(log_text().find("imported history from " + old_path_.string()), std::string::npos);

  auto db = open_database(db_path_);
  ASSERT_TRUE(db.ok()) << db.message();
  EXPECT_TRUE(std::filesystem::exists(data_dir_ / "pelta.v2.bak"));
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries"), 2);
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entry_data"), 1);
  EXPECT_FALSE(import_due(data_dir_, db_path_));
}

TEST_F(ImportTest, FailureLeavesAMarkerAndTheRetryMergesWithoutLosingNewHistory) {
  // An old "database" that SQLite cannot read makes the first attempt fail.
  std::filesystem::create_directories(old_dir_);
  { std::ofstream(old_path_, std::ios::binary) << std::string(4096, 'x'); }
  auto failed = import_old_history(data_dir_, db_path_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message().rfind("cannot copy the old history: ", 0), 0u) << failed.message();
  EXPECT_NE(log_text().find("history import failed: " + failed.message()), std::string::npos);

  // Start-up goes on: the database is created and the user copies things.
  {
    auto db = open_database(db_path_);
    ASSERT_TRUE(db.ok());
    insert_entry(**db, Entry("captured meanwhile").at(50));
    ASSERT_TRUE((*db)
                    ->exec("INSERT INTO entries(content, hash, char_count, line_count, created_at, "
                           "last_used_at) VALUES ('shared', 'h-shared', 6, 1, 40, 40)")
                    .ok());
    ASSERT_TRUE((*db)->exec("INSERT INTO settings VALUES ('app', '{\"maxEntries\":900}')").ok());
  }
  EXPECT_TRUE(import_due(data_dir_, db_path_));

  // Next launch: the old history is readable now.
  std::filesystem::remove(old_path_);
  write_old_history();
  ASSERT_TRUE(import_old_history(data_dir_, db_path_).ok());
  EXPECT_FALSE(import_due(data_dir_, db_path_));
  EXPECT_FALSE(std::filesystem::exists(data_dir_ / "pelta.importing"));

  auto db = open_database(db_path_);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries"), 3);
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries WHERE content = 'captured meanwhile'"),
            1);
  // The item both histories hold stays one row and keeps the old favourite mark.
  EXPECT_EQ(query_int(**db, "SELECT favorite FROM entries WHERE hash = 'h-shared'"), 1);
  EXPECT_EQ(query_int(**db,
                      "SELECT count(*) FROM entry_data d JOIN entries e ON e.id = "
                      "d.entry_id WHERE e.hash = 'h-old-1'"),
            1);
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM snippets"), 1);
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH 'old'"), 1);
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries_grams WHERE entries_grams MATCH 'ol'"),
            1);
  // Settings changed since the failure win over the old ones.
  auto settings = (*db)->prepare("SELECT value FROM settings WHERE key = 'app'");
  ASSERT_TRUE(settings.ok() && settings->step().value());
  EXPECT_EQ(settings->column_text(0), "{\"maxEntries\":900}");
}

TEST_F(ImportTest, RetryWithTheOldHistoryGoneClearsTheMarker) {
  { std::ofstream(import_marker_path(db_path_)) << "earlier failure"; }
  { ASSERT_TRUE(open_database(db_path_).ok()); }
  EXPECT_TRUE(import_due(data_dir_, db_path_));
  EXPECT_TRUE(import_old_history(data_dir_, db_path_).ok());
  EXPECT_FALSE(import_due(data_dir_, db_path_));
}

}  // namespace
}  // namespace pelta::db::testing
