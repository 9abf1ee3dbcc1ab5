// Deleted text leaves no trace in the database files: after an item goes
// (by whichever path) and the program starts once more, no three-byte
// piece of its text remains in the database, its write-ahead log or its
// shared-memory file; a merge that fails undoes the delete; and the
// backups made before a migration go after their grace period, or at once
// when the history is cleared.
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
// Letters and signs that the schema's own words and the other items do not
// hold, so a piece found in the files can only come from these texts: an
// ordinary item, a token kept as a secret, and a secret that expires.
constexpr char kOrdinary[] = "Vx8%Kq3&Zw6!Jp1 Mb5";
constexpr char kToken[] = "ghp_Yf2Rt9Hn4Ls7Cd0Xu";
constexpr char kSecret[] = "Qz7#vJx4$Wk9qZj2";
constexpr int kOtherItems = 40;
constexpr int kFavoriteEvery = 4;

struct Removed {
  std::int64_t ordinary = 0;
  std::int64_t token = 0;
  std::int64_t secret = 0;
};

class EraseTracesTest : public DbTest {
 protected:
  void Reopen() {
    db_.reset();
    SetUp();
  }
  void FreshFile() {
    db_.reset();
    for (const auto& file : database_files(db_path_)) std::filesystem::remove(file);
    SetUp();
  }
  void MarkSecret(std::int64_t id, const std::string& kind, const std::string& expires_at) {
    ASSERT_TRUE(db().exec("UPDATE entries SET secret_kind = '" + kind +
                          "', expires_at = " + expires_at + " WHERE id = " + std::to_string(id))
                    .ok());
  }
  // Other items, each in its own transaction (one index segment each), the
  // three texts among the oldest (a limit removes them first), and every
  // page in the database file itself.
  Removed Fill() {
    Removed ids;
    ids.ordinary = insert_entry(db(), Entry(kOrdinary).at(0));
    ids.token = insert_entry(db(), Entry(kToken).at(1));
    MarkSecret(ids.token, "token", "NULL");
    ids.secret = insert_entry(db(), Entry(kSecret).at(2));
    MarkSecret(ids.secret, "password", std::to_string(kNow));
    for (int i = 0; i < kOtherItems; ++i) {
      insert_entry(
          db(),
          Entry("plain note number " + std::to_string(i)).at(10 + i).fav(i % kFavoriteEvery == 0));
    }
    truncate_wal(db());
    return ids;
  }
  std::int64_t Count(const std::string& where) {
    return query_int(db(), "SELECT count(*) FROM entries WHERE " + where);
  }
  std::int64_t Matches(const std::string& table, const std::string& term) {
    return query_int(
        db(), "SELECT count(*) FROM " + table + " WHERE " + table + " MATCH '\"" + term + "\"'");
  }
};

struct DeletionCase {
  const char* name;
  std::function<void(Database&, const Removed&)> remove;
  std::vector<const char*> gone;
};

TEST_F(EraseTracesTest, DeletedTextLeavesNoFragmentWhicheverPathRemovesIt) {
  const RetentionLimits keep_all{.max_entries = 1000, .max_images = 10};
  // Room for the other non-favourite items only.
  const RetentionLimits keep_others{.max_entries = kOtherItems - kOtherItems / kFavoriteEvery,
                                    .max_images = 10};
  const DeletionCase cases[] = {
      {"the user's delete of an ordinary item and of a token (pelta-cli: no pass follows)",
       [](Database& db, const Removed& ids) {
         EXPECT_TRUE(delete_entry(db, ids.ordinary).ok());
         EXPECT_TRUE(delete_entry(db, ids.token).ok());
       },
       {kOrdinary, kToken}},
      {"the expiry pass",
       [](Database& db, const Removed&) { EXPECT_EQ(*delete_expired(db, kNow), 1); },
       {kSecret}},
      {"the prune inside a capture: an expired secret at once",
       [&](Database& db, const Removed&) {
         ASSERT_TRUE(db.begin_deferred().ok());
         const auto pruned = prune_in_capture(db, keep_all, kNow);
         ASSERT_TRUE(pruned.ok());
         EXPECT_EQ(pruned->removed, 1);
         EXPECT_FALSE(pruned->merge_owed);
         ASSERT_TRUE(db.commit().ok());
         truncate_wal(db);
       },
       {kSecret}},
      {"the prune inside a capture by the item limit, merged by the retention pass",
       [&](Database& db, const Removed&) {
         ASSERT_TRUE(db.begin_deferred().ok());
         const auto pruned = prune_in_capture(db, keep_others, kNow);
         ASSERT_TRUE(pruned.ok());
         EXPECT_EQ(pruned->removed, 3);
         EXPECT_TRUE(pruned->merge_owed);
         ASSERT_TRUE(db.commit().ok());
         ASSERT_TRUE(erase_deleted_text(db).ok());
         truncate_wal(db);
       },
       {kOrdinary, kToken, kSecret}},
      {"the start-up and hourly prune",
       [&](Database& db, const Removed&) { EXPECT_EQ(*prune_history(db, keep_all, kNow), 1); },
       {kSecret}},
      {"a lower limit in the settings",
       [&](Database& db, const Removed&) {
         EXPECT_EQ(*prune_history(db, keep_others, kNow - kMinuteMs), 3);
       },
       {kOrdinary, kToken, kSecret}},
      {"clear history (favourites kept)",
       [](Database& db, const Removed&) { EXPECT_TRUE(clear_history(db, false).ok()); },
       {kOrdinary, kToken, kSecret}},
      {"clear history (all)",
       [](Database& db, const Removed&) { EXPECT_TRUE(clear_history(db, true).ok()); },
       {kOrdinary, kToken, kSecret}},
  };
  for (const DeletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshFile();
    const Removed ids = Fill();
    for (const char* text : {kOrdinary, kToken, kSecret}) {
      ASSERT_FALSE(fragments_left(text, database_files(db_path_)).empty())
          << "the scan finds " << text << " while it is stored";
    }
    c.remove(db(), ids);
    // One more start: whatever the program left undone is not done later.
    Reopen();
    for (const char* text : c.gone) {
      EXPECT_EQ(Count("content = '" + std::string(text) + "'"), 0) << text;
      EXPECT_EQ(fragments_left(text, database_files(db_path_)), std::set<std::string>{}) << text;
    }
    // The indexes still find what is left.
    EXPECT_EQ(Matches("entries_fts", "note"), Count("content LIKE '%note%'"));
    EXPECT_EQ(Matches("entries_fts", "number 2"), Count("content GLOB '*number 2*'"));
    EXPECT_EQ(Matches("entries_grams", "te"), Count("content LIKE '%te%'"));
  }
}

TEST_F(EraseTracesTest, AMergeThatFailsUndoesTheDelete) {
  const Removed ids = Fill();
  // Without room for new pages, the index can write neither the delete
  // nor the merged segment.
  run_incremental_vacuum(db());
  const std::int64_t pages = query_int(db(), "PRAGMA page_count");
  ASSERT_EQ(query_int(db(), "PRAGMA max_page_count = " + std::to_string(pages)), pages);

  const Status deleted = delete_entry(db(), ids.ordinary);
  ASSERT_FALSE(deleted.ok());
  EXPECT_NE(deleted.message().find("Database error"), std::string::npos) << deleted.message();
  auto cleared = clear_history(db(), true);
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(*prune_history(db(), {.max_entries = 1000, .max_images = 10}, kNow - 1), 0);
  EXPECT_FALSE(prune_history(db(), {.max_entries = 1000, .max_images = 10}, kNow).ok());

  // Nothing was lost: every item is there and found.
  EXPECT_EQ(Count("1"), kOtherItems + 3);
  EXPECT_EQ(Matches("entries_fts", "Kq3&Zw6"), 1);
  EXPECT_EQ(Matches("entries_fts", "note"), kOtherItems);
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
