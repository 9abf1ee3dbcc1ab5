// Deleted text leaves no trace in the database files: after a secret goes
// (by whichever statement) or the history is cleared, no three-byte piece
// of its text remains in the database, its write-ahead log or its
// shared-memory file; and the backups made before a migration go after
// their grace period, or at once when the history is cleared.
#include "db/erase_traces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "db/history.h"
#include "db_fixture.h"
#include "support/file_fragments.h"

namespace pelta::db::testing {
namespace {

using pelta::testing::database_files;
using pelta::testing::fragments_left;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kMinuteMs = 60'000;
// Letters and signs that the schema's own words do not hold, so a piece
// found in the files can only come from this text.
constexpr char kSecret[] = "Qz7#vJx4$Wk9qZj2";
constexpr int kOtherItems = 40;

class EraseTracesTest : public DbTest {
 protected:
  void FreshFile() {
    db_.reset();
    for (const auto& file : database_files(db_path_)) std::filesystem::remove(file);
    SetUp();
  }
  // Other items, each in its own transaction (one index segment each), the
  // secret among them, and every page in the database file itself.
  std::int64_t FillWithSecret() {
    for (int i = 0; i < kOtherItems / 2; ++i) {
      insert_entry(db(), Entry("plain note number " + std::to_string(i)).at(i));
    }
    const std::int64_t id = insert_entry(db(), Entry(kSecret).at(kOtherItems));
    EXPECT_TRUE(db().exec("UPDATE entries SET secret_kind = 'password', expires_at = " +
                          std::to_string(kNow) + " WHERE id = " + std::to_string(id))
                    .ok());
    for (int i = kOtherItems / 2; i < kOtherItems; ++i) {
      insert_entry(db(), Entry("plain note number " + std::to_string(i)).at(i).fav(i % 2 == 0));
    }
    truncate_wal(db());
    return id;
  }
  std::int64_t Count(const std::string& where) {
    return query_int(db(), "SELECT count(*) FROM entries WHERE " + where);
  }
  std::int64_t Matches(const std::string& term) {
    return query_int(db(),
                     "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH '\"" + term + "\"'");
  }
};

struct DeletionCase {
  const char* name;
  std::function<void(Database&, std::int64_t secret_id)> remove;
};

TEST_F(EraseTracesTest, ASecretLeavesNoFragmentWhicheverStatementRemovesIt) {
  const DeletionCase cases[] = {
      {"the expiry pass",
       [](Database& db, std::int64_t) {
         ASSERT_EQ(*delete_expired(db, kNow), 1);
         EXPECT_TRUE(erase_if_secrets_deleted(db));
       }},
      {"the prune inside a capture, then the expiry pass that follows it",
       [](Database& db, std::int64_t) {
         ASSERT_TRUE(db.begin_deferred().ok());
         ASSERT_EQ(*prune_history(db, {.max_entries = 1000, .max_images = 10}, kNow), 1);
         ASSERT_TRUE(db.commit().ok());
         EXPECT_EQ(*delete_expired(db, kNow + kMinuteMs), 0);
         EXPECT_TRUE(erase_if_secrets_deleted(db));
       }},
      {"the start-up and hourly prune",
       [](Database& db, std::int64_t) {
         EXPECT_EQ(*prune_and_erase(db, {.max_entries = 1000, .max_images = 10}, kNow), 1);
       }},
      {"the user's delete, then the next pass",
       [](Database& db, std::int64_t id) {
         ASSERT_TRUE(delete_entry(db, id).ok());
         EXPECT_TRUE(erase_if_secrets_deleted(db));
       }},
      {"clear history (favourites kept)",
       [](Database& db, std::int64_t) { EXPECT_TRUE(clear_history(db, false).ok()); }},
      {"clear history (all)",
       [](Database& db, std::int64_t) { EXPECT_TRUE(clear_history(db, true).ok()); }},
  };
  for (const DeletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshFile();
    const std::int64_t id = FillWithSecret();
    ASSERT_FALSE(fragments_left(kSecret, database_files(db_path_)).empty())
        << "the scan finds the text while it is stored";
    c.remove(db(), id);
    EXPECT_EQ(Count("id = " + std::to_string(id)), 0);
    EXPECT_EQ(fragments_left(kSecret, database_files(db_path_)), std::set<std::string>{});
    // The index still finds what is left.
    EXPECT_EQ(Matches("note"), Count("1"));
    EXPECT_EQ(query_int(db(),
                        "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH "
                        "'\"number 2\"'"),
              Count("content GLOB '*number 2*'"));
  }
}

TEST_F(EraseTracesTest, OrdinaryDeletesDoNotMergeTheIndexes) {
  FillWithSecret();
  const std::int64_t plain = query_int(db(), "SELECT id FROM entries WHERE secret_kind IS NULL");
  ASSERT_TRUE(delete_entry(db(), plain).ok());
  EXPECT_FALSE(erase_if_secrets_deleted(db()));
  // Once merged, the flag is down until the next secret goes.
  ASSERT_EQ(*delete_expired(db(), kNow), 1);
  EXPECT_TRUE(erase_if_secrets_deleted(db()));
  EXPECT_FALSE(erase_if_secrets_deleted(db()));
}

void set_modified(const std::filesystem::path& path, std::int64_t unix_ms) {
  const timespec times[2] = {{unix_ms / 1000, (unix_ms % 1000) * 1'000'000},
                             {unix_ms / 1000, (unix_ms % 1000) * 1'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(EraseTracesTest, BackupsGoAfterTheirGracePeriodOrWhenTheHistoryIsCleared) {
  const std::int64_t grace_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(kMigrationBackupGraceHours).count();
  const std::filesystem::path old_backup = backup_path(db_path_, 3);
  const std::filesystem::path recent_backup = backup_path(db_path_, 4);
  const std::filesystem::path other_file = dir_.path() / "pelta.v3.bak.keep";
  for (const auto& file : {old_backup, recent_backup, other_file}) {
    pelta::testing::write_file(file, "copy");
  }
  set_modified(old_backup, kNow - grace_ms);
  set_modified(recent_backup, kNow - grace_ms + 1);

  remove_migration_backups(db_path_, kNow - grace_ms);
  EXPECT_FALSE(std::filesystem::exists(old_backup)) << "written exactly at the cut-off";
  EXPECT_TRUE(std::filesystem::exists(recent_backup));

  ASSERT_TRUE(clear_history(db(), false).ok());
  EXPECT_FALSE(std::filesystem::exists(recent_backup));
  EXPECT_TRUE(std::filesystem::exists(other_file)) << "only the program's own backups go";
  EXPECT_TRUE(std::filesystem::exists(db_path_));
}

}  // namespace
}  // namespace pelta::db::testing
