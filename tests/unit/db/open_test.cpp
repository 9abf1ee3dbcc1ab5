// Opening the database: a new file, migrations from the historical schema
// versions with their backups and the short-word index they build, refusal
// of a newer schema, connections without the gram tokenizer, the
// fold_contains function and deletion cascades.
#include "db/open.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/log.h"
#include "db/schema.h"
#include "db_fixture.h"
#include "support/file_fragments.h"

namespace pelta::db::testing {
namespace {

// Builds a file at schema version `version` from the historical scripts,
// with one text row and (from version 2) one html blob.
void build_old_file(const std::filesystem::path& path, int version) {
  std::string sql = "PRAGMA foreign_keys = ON;";
  // The script that leads to version n sits at index n - 1, so version 2 runs the scripts at 0 and
  // 1. They must run in order, as later ones build on the tables of earlier ones.
  for (int step = 1; step <= version; ++step) sql += std::string(kMigrations[step - 1].script);
  // The id is fixed at 1 so that the blob row below, and those the tests add, can refer to it. The
  // content holds an "x", which the short-word search after the migration looks for.
  sql +=
      "INSERT INTO entries(id, content, hash, char_count, line_count, created_at, last_used_at) "
      "VALUES (1, 'old text', 'hash-1', 8, 1, 10, 20);";
  // The entry_data table exists only from version 2 on; at version 1 this insert would fail.
  if (version >= 2) sql += "INSERT INTO entry_data VALUES (1, 'html', x'3c623e');";
  // Stamped last, since this number tells open_database which steps are still to run.
  sql += "PRAGMA user_version = " + std::to_string(version) + ";";
  exec_on_file(path, sql);
}

// Opens no database itself, unlike DbTest: these tests have to prepare the file, or break it,
// before the first open.
class OpenTest : public ::testing::Test {
 protected:
  std::filesystem::path db_path() const { return dir_.path() / "pelta.db"; }
  TempDir dir_;
};

TEST_F(OpenTest, NewFileIsCreatedAtCurrentVersionWithIncrementalVacuumAndNoBackup) {
  auto db = open_database(db_path());
  ASSERT_TRUE(db.ok()) << db.message();
  EXPECT_EQ(query_int(**db, "PRAGMA user_version"), kSchemaVersion);
  // In SQLite's numbering 2 is incremental auto-vacuum, where free pages are given back only on
  // request; 1 would be the full kind, which does so at each commit.
  EXPECT_EQ(query_int(**db, "PRAGMA auto_vacuum"), 2);
  EXPECT_EQ(query_int(**db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(query_int(**db, "PRAGMA secure_delete"), 1);
  auto mode = (*db)->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.ok() && mode->step().value());
  EXPECT_EQ(mode->column_text(0), "wal");
  mode = Statement();
  // There was no earlier schema to save, so no file with a backup's ending may appear.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().string().find(".bak"), std::string::npos) << entry.path();
  }
}

TEST_F(OpenTest, MigratesOldVersionsAfterReplacingTheBackup) {
  // One log outside the loop's own directories collects the messages of all three migrations, and
  // is read once they are done.
  ASSERT_TRUE(open_log(dir_.path() / "pelta.log"));
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    TempDir dir;
    const auto path = dir.path() / "pelta.db";
    const auto backup = dir.path() / ("pelta.v" + std::to_string(version) + ".bak");
    build_old_file(path, version);
    {
      // The inner block closes the stream, so the text is on disk under the backup's exact name
      // before the migration starts.
      std::ofstream stale(backup);
      stale << "an older backup";
    }
    auto db = open_database(path);
    ASSERT_TRUE(db.ok()) << db.message();
    EXPECT_EQ(query_int(**db, "PRAGMA user_version"), kSchemaVersion);
    EXPECT_EQ(query_int(**db, "PRAGMA auto_vacuum"), 2);
    // The old file's insert named no kind, so the value "text" must come from the schema or from a
    // migration step.
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries WHERE kind = 'text'"), 1);
    // The row stored before the migration is in the short-word index.
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries_grams WHERE entries_grams MATCH 'x'"),
              1);
    // The blob has to survive the rebuild of entry_data in step 3; a file from version 1 had none
    // to keep.
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entry_data"), version >= 2 ? 1 : 0);
    // The migrated table takes the format "web", which the one from version 2 refuses, and still
    // rejects an unknown one such as "gif".
    EXPECT_TRUE((*db)->exec("INSERT INTO entry_data VALUES (1, 'web', x'00')").ok());
    EXPECT_FALSE((*db)->exec("INSERT INTO entry_data VALUES (1, 'gif', x'00')").ok());

    // The backup is a real database at the old version, not the stale file.
    ASSERT_TRUE(std::filesystem::exists(backup));
    // The probe opens a copy, so whatever SQLite does on opening leaves the backup itself as the
    // migration wrote it.
    std::filesystem::copy_file(backup, dir.path() / "probe.db");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "probe.db").c_str(), &raw), SQLITE_OK);
    Database probe(raw);
    EXPECT_EQ(query_int(probe, "PRAGMA user_version"), version);
    EXPECT_EQ(query_int(probe, "SELECT count(*) FROM entries"), 1);
  }
  // Closed before the file is read, so that the log is complete. The build time at the end of the
  // second message varies, so the search stops short of it.
  close_log_for_testing();
  const std::string log = read_file(dir_.path() / "pelta.log");
  EXPECT_NE(log.find("migration to v4: indexing 1 items for short words"), std::string::npos);
  EXPECT_NE(log.find("migration to v4: short-word index of 1 items built in "), std::string::npos);
}

TEST_F(OpenTest, FailingStepRollsBackAndKeepsTheLastGoodVersion) {
  // Starting at version 1 puts one good step before the failing one, which shows that steps are
  // committed one by one and not all together.
  build_old_file(db_path(), 1);
  // A table in the way of step 3's rebuild makes that step fail.
  exec_on_file(db_path(), "CREATE TABLE entry_data_v3 (x);");
  auto db = open_database(db_path());
  ASSERT_FALSE(db.ok());
  // A match at position 0 means the message starts with this text; what SQLite adds after it is
  // left open.
  EXPECT_EQ(db.message().rfind("migration to v3 failed: ", 0), 0u) << db.message();
  // Named after the version found on disk, 1, not after the last step that succeeded, 2: the
  // backup is made before the first step runs.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "pelta.v1.bak"));

  sqlite3* raw = nullptr;
  // Opened with plain SQLite, because open_database would try the migration again and change what
  // is being looked at.
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &raw), SQLITE_OK);
  Database plain(raw);
  EXPECT_EQ(query_int(plain, "PRAGMA user_version"), 2);
  // Step 2 is committed; nothing of step 3 is.
  EXPECT_EQ(query_int(plain, "SELECT count(*) FROM sqlite_schema WHERE name = 'entry_data'"), 1);
  // Only the table rebuilt by step 3 accepts "web", so the refusal shows that the table of version
  // 2 is still in place.
  EXPECT_FALSE(plain.exec("INSERT INTO entry_data VALUES (1, 'web', x'00')").ok());
}

TEST_F(OpenTest, SecretColumnsStepKeepsTheItemsAsOrdinaryOnes) {
  // A file as the step before left it: the current schema without the
  // secret columns and their index.
  {
    auto db = open_database(db_path());
    ASSERT_TRUE(db.ok()) << db.message();
    insert_entry(**db, Entry("old text").at(1));
    // The index goes first, since SQLite refuses to drop a column that an index uses. The lowered
    // version number then makes the next open run the step again on a file that already holds a
    // row.
    ASSERT_TRUE((*db)
                    ->exec("DROP INDEX entries_expiry; ALTER TABLE entries DROP COLUMN expires_at; "
                           "ALTER TABLE entries DROP COLUMN secret_kind; PRAGMA user_version = " +
                           std::to_string(kSecretColumnsVersion - 1))
                    .ok());
  }
  auto db = open_database(db_path());
  ASSERT_TRUE(db.ok()) << db.message();
  EXPECT_TRUE(std::filesystem::exists(backup_path(db_path(), kSecretColumnsVersion - 1)));
  EXPECT_EQ(query_int(**db,
                      "SELECT count(*) FROM entries WHERE secret_kind IS NULL AND "
                      "expires_at IS NULL"),
            1);
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM sqlite_schema WHERE name = 'entries_expiry'"), 1);
}

// The backup outlives the migration by days: an item that expires, whether
// its time has come or not, must not live on in it, nor any piece of its
// text. A step beyond the current schema makes today's file an old one.
TEST_F(OpenTest, TheBackupBeforeAMigrationKeepsNoItemThatExpires) {
  // Three secrets with different fates: the first expired long ago, the second expires far in the
  // future, and the third has no expiry time. Only the third may stay in the backup. The first two
  // are made of unusual pieces, so a fragment found in the file can only come from them.
  constexpr char kExpired[] = "Qz7#vJx4$Wk9qZj2";
  constexpr char kExpiring[] = "Hb3!uYt8&Rn5mLp6";
  constexpr char kKeptSecret[] = "kept secret item";
  auto db = open_database(db_path());
  ASSERT_TRUE(db.ok()) << db.message();
  for (const char* text : {kExpired, kExpiring, kKeptSecret, "ordinary words"}) {
    insert_entry(**db, Entry(text).at(1));
  }
  // The text is also stored inside an html blob for each row, so removing the rows from entries
  // alone would leave it readable in entry_data.
  ASSERT_TRUE((*db)
                  ->exec(std::string("UPDATE entries SET secret_kind = 'password' WHERE content IN "
                                     "('") +
                         kExpired + "', '" + kExpiring + "', '" + kKeptSecret +
                         "'); "
                         "UPDATE entries SET expires_at = 1 WHERE content = '" +
                         kExpired +
                         "'; "
                         "UPDATE entries SET expires_at = 9000000000000 WHERE content = '" +
                         kExpiring +
                         "'; "
                         "INSERT INTO entry_data SELECT id, 'html', CAST('<b>' || content || "
                         "'</b>' AS BLOB) FROM entries;")
                  .ok());

  // One step more than kMigrations makes kSchemaVersion an old version, so a migration and its
  // backup are due. The test calls update_schema directly because it has to hand in its own list
  // of steps.
  std::vector<Migration> steps(kMigrations.begin(), kMigrations.end());
  steps.push_back({"CREATE TABLE later_step (x INTEGER);"});
  ASSERT_TRUE(update_schema(**db, db_path(), /*backup=*/true, steps).ok());
  EXPECT_EQ(query_int(**db, "PRAGMA user_version"), kSchemaVersion + 1);
  // The expiring items are taken out of the backup only; the migration must not delete them from
  // the database in use.
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries"), 4) << "the history itself is whole";

  const auto backup = backup_path(db_path(), kSchemaVersion);
  const auto files = ::pelta::testing::database_files(backup);
  // This also guards the scan below: with an empty list it would read nothing and find no
  // fragments, and the test would pass without proving anything.
  ASSERT_EQ(files, std::vector<std::filesystem::path>{backup}) << "no side file left beside it";
  for (const char* gone : {kExpired, kExpiring}) {
    EXPECT_EQ(::pelta::testing::fragments_left(gone, files), std::set<std::string>{}) << gone;
  }
  sqlite3* raw = nullptr;
  // Read-only, so the probe cannot alter the backup.
  ASSERT_EQ(sqlite3_open_v2(backup.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  Database probe(raw);
  EXPECT_EQ(query_int(probe, "PRAGMA user_version"), kSchemaVersion);
  EXPECT_EQ(query_int(probe,
                      "SELECT count(*) FROM entries WHERE content IN ('ordinary words', "
                      "'kept secret item')"),
            2);
  // Together with the count above, this shows that the two named items are the only ones left. The
  // two blobs below are theirs, as four were stored.
  EXPECT_EQ(query_int(probe, "SELECT count(*) FROM entries"), 2);
  EXPECT_EQ(query_int(probe, "SELECT count(*) FROM entry_data"), 2);
}

TEST_F(OpenTest, NewerSchemaIsRefusedAndTheFileStaysByteIdentical) {
  // The tables are those of version 3 and only the stamp is raised, so the refusal must rest on
  // the version number alone.
  build_old_file(db_path(), 3);
  const int newer = kSchemaVersion + 1;
  exec_on_file(db_path(), "PRAGMA user_version = " + std::to_string(newer) + ";");
  const std::string before = read_file(db_path());
  auto db = open_database(db_path());
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.message(), "database schema v" + std::to_string(newer) +
                              " is newer than this version of Pelta supports (v" +
                              std::to_string(kSchemaVersion) +
                              "). Update Pelta, or move the database aside to start fresh.");
  EXPECT_EQ(read_file(db_path()), before);
  // No write-ahead log and no backup: the refusal has to come before the switch to WAL mode and
  // before any preparation for a migration.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "pelta.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(backup_path(db_path(), newer)));
}

TEST_F(OpenTest, ReopeningACurrentFileNeitherBacksUpNorVacuums) {
  { ASSERT_TRUE(open_database(db_path()).ok()); }
  // Read after the first connection has closed, when SQLite has moved the log into the main file.
  // A later time would mean that the second open wrote to that file.
  const auto written = std::filesystem::last_write_time(db_path());
  auto db = open_database(db_path());
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(std::filesystem::last_write_time(db_path()), written);
  EXPECT_FALSE(std::filesystem::exists(backup_path(db_path(), kSchemaVersion)));
}

// The sqlite3 shell or an older build opens the file without the gram
// tokenizer: it reads everything, and a change to the history fails as a
// whole instead of leaving the indexes out of step.
TEST_F(OpenTest, ConnectionWithoutTheGramTokenizerReadsButCannotChangeTheHistory) {
  {
    auto db = open_database(db_path());
    ASSERT_TRUE(db.ok());
    insert_entry(**db, Entry("kept as it was").at(1));
  }
  {
    // A bare connection has none of the functions and tokenizers that open_database registers,
    // just as in the sqlite3 shell.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &raw), SQLITE_OK);
    Database plain(raw);
    EXPECT_EQ(query_int(plain, "SELECT count(*) FROM entries"), 1);
    EXPECT_EQ(query_int(plain, "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH 'kept'"),
              1);
    // An insert, an update and a delete all have to reach the gram index too, and that needs the
    // missing tokenizer. The error names it, and SQLite undoes the whole statement, so the row
    // count stays at 1.
    for (const char* change :
         {"INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at) "
          "VALUES ('new', 'h-new', 3, 1, 2, 2)",
          "UPDATE entries SET content = 'changed'", "DELETE FROM entries"}) {
      const Status done = plain.exec(change);
      ASSERT_FALSE(done.ok()) << change;
      EXPECT_NE(done.message().find("pelta_grams"), std::string::npos) << done.message();
    }
    EXPECT_EQ(query_int(plain, "SELECT count(*) FROM entries"), 1);
  }
  auto db = open_database(db_path());
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM entries_grams WHERE entries_grams MATCH 'pt'"),
            1);
  // This special insert stores nothing: it runs the full-text module's own check of the index and
  // fails if the index is damaged.
  EXPECT_TRUE(
      (*db)->exec("INSERT INTO entries_grams(entries_grams) VALUES ('integrity-check')").ok());
}

// SQLite follows a link on its path; the history file itself must not be
// one, or the history would be written wherever it points.
TEST_F(OpenTest, AHistoryFileThatIsALinkIsRefusedAndItsTargetLeftAlone) {
  // A real, current database, which would open without trouble under its own name, so the refusal
  // can only be due to the link.
  const auto target = dir_.path() / "elsewhere.db";
  { ASSERT_TRUE(open_database(target).ok()); }
  const std::string before = read_file(target);
  std::filesystem::create_symlink(target, db_path());
  auto db = open_database(db_path());
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.message(), "cannot open database: " + db_path().string() + " is a symbolic link");
  EXPECT_EQ(read_file(target), before);
}

TEST_F(OpenTest, UnreadableFileFailsToOpen) {
  {
    std::ofstream junk(db_path(), std::ios::binary);
    // These bytes lack the header of an SQLite file. SQLite itself notices that only at the first
    // read, not when the handle is opened, yet the message must still say that the database cannot
    // be opened.
    junk << std::string(4096, 'x');
  }
  auto db = open_database(db_path());
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.message().rfind("cannot open database: ", 0), 0u) << db.message();
}

class FoldContainsTest : public DbTest {
 protected:
  // The arguments are spliced in as SQL text, so a case can pass NULL, a number or a cast blob as
  // well as a string.
  std::int64_t fold(const std::string& args) {
    return query_int(db(), "SELECT fold_contains(" + args + ")");
  }
};

TEST_F(FoldContainsTest, LowerCasesTheHaystackOnly) {
  struct Case {
    const char* args;
    int expected;
  };
  // The needle is compared as given, so callers must lower-case it first: 'HELLO' is not found in
  // 'Hello'. A needle that is NULL, a number or invalid UTF-8 counts as empty and is found in
  // 'abc', while a haystack of that sort does not match a letter or digit. Signs such as * and ^
  // stand for themselves.
  const Case cases[] = {
      {"'Hello World', 'world'", 1},
      {"'Hello', 'HELLO'", 0},
      {"NULL, 'a'", 0},
      {"'abc', ''", 1},
      {"'abc', NULL", 1},
      {"'abc', 42", 1},
      {"42, '4'", 0},
      {"'ÄRGER', 'ärger'", 1},
      {"'STRASSE', 'straße'", 0},     // lower-casing is not case folding
      {"'İstanbul', 'i̇stanbul'", 1},  // full mapping: U+0130 -> i + U+0307
      {"'ΟΔΟΣ', 'οδοσ'", 0},          // the final sigma lower-cases to ς
      {"'ΟΔΟΣ', 'οδος'", 1},
      {"CAST(x'41ff42' AS TEXT), 'a'", 0},  // invalid UTF-8 counts as empty
      {"'abc', CAST(x'ff' AS TEXT)", 1},
      {"'a*b^c', '*b^'", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(fold(c.args), c.expected) << c.args;
}

TEST_F(DbTest, DeletingAnEntryRemovesItsBlobsAndIndexRow) {
  const auto id = insert_entry(db(), Entry("cascade me please").at(1));
  ASSERT_TRUE(
      db().exec("INSERT INTO entry_data VALUES (" + std::to_string(id) + ", 'html', x'00')").ok());
  ASSERT_EQ(query_int(db(), "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH 'cascade'"),
            1);
  // One statement on entries has to clear three other places: the blobs, the word index and the
  // gram index.
  ASSERT_TRUE(db().exec("DELETE FROM entries").ok());
  EXPECT_EQ(query_int(db(), "SELECT count(*) FROM entry_data"), 0);
  EXPECT_EQ(query_int(db(), "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH 'cascade'"),
            0);
  EXPECT_EQ(query_int(db(), "SELECT count(*) FROM entries_grams WHERE entries_grams MATCH 'ca'"),
            0);
}

TEST_F(DbTest, StatementCacheHandsOutAPrivateCopyWhileTheCachedOneIsHeld) {
  insert_entry(db(), Entry("one").at(1));
  insert_entry(db(), Entry("two").at(2));
  const std::string sql = "SELECT content FROM entries ORDER BY id";
  auto outer = db().prepare(sql);
  ASSERT_TRUE(outer.ok());
  ASSERT_TRUE(outer->step().value());
  {
    auto inner = db().prepare(sql);
    ASSERT_TRUE(inner.ok());
    // If both shared one statement, the inner step would move the outer one on to its second row,
    // and the outer loop of a nested query would skip rows.
    EXPECT_NE(inner->raw(), outer->raw());
    ASSERT_TRUE(inner->step().value());
    EXPECT_EQ(inner->column_text(0), "one");
  }
  ASSERT_TRUE(outer->step().value());
  EXPECT_EQ(outer->column_text(0), "two");
  const sqlite3_stmt* cached = outer->raw();
  // Assigning an empty Statement releases the held one to the cache. The next prepare of the same
  // text must return that very handle, rewound to the first row, although it was left standing on
  // the second.
  outer = Statement();
  auto again = db().prepare(sql);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->raw(), cached);
  ASSERT_TRUE(again->step().value());
  EXPECT_EQ(again->column_text(0), "one");  // reset on release
}

// A binder that fails must not leave a NULL to be stored as if all went
// well: the statement refuses to run, and the next use of the cached
// statement starts clean.
TEST_F(DbTest, FailedBindersStopTheStatementAndAreForgottenOnRelease) {
  ASSERT_TRUE(db().exec("CREATE TABLE t (v)").ok());
  // The limit holds for this connection, so the 200-byte value fails in the binder itself, before
  // the statement runs.
  sqlite3_limit(db().handle(), SQLITE_LIMIT_LENGTH, 100);
  const std::string long_text(200, 'x');
  struct Case {
    const char* name;
    void (*bind)(Statement&, const std::string&);
    const char* expected;
  };
  // In the last case the first binder succeeds and the second names a parameter the statement does
  // not have. The failure must be remembered until run(), even though the value that matters was
  // bound.
  const Case cases[] = {
      {"text over the length limit", [](Statement& s, const std::string& v) { s.bind(1, v); },
       "too big"},
      {"blob over the length limit",
       [](Statement& s, const std::string& v) { s.bind_blob(1, v.data(), v.size()); }, "too big"},
      {"index out of range",
       [](Statement& s, const std::string&) { s.bind(1, "ok").bind(2, std::int64_t{7}); },
       "out of range"},
  };
  for (const Case& c : cases) {
    {
      // Declared inside the inner block so that the statement is released, with its error, before
      // the next case prepares the same text.
      auto insert = db().prepare("INSERT INTO t VALUES (?1)");
      ASSERT_TRUE(insert.ok());
      c.bind(*insert, long_text);
      const Status ran = insert->run();
      ASSERT_FALSE(ran.ok()) << c.name;
      EXPECT_NE(ran.message().find(c.expected), std::string::npos)
          << c.name << ": " << ran.message();
    }
    // A failed binder leaves its parameter NULL, so a run that went ahead would have stored a row.
    EXPECT_EQ(query_int(db(), "SELECT count(*) FROM t"), 0) << c.name;
  }
  // The same text as in the loop, so the cache can return the statement that failed before; a good
  // value must now be stored as if nothing had happened.
  auto insert = db().prepare("INSERT INTO t VALUES (?1)");
  ASSERT_TRUE(insert.ok());
  EXPECT_TRUE(insert->bind(1, "short").run().ok());
  EXPECT_EQ(query_int(db(), "SELECT count(*) FROM t WHERE v = 'short'"), 1);
}

}  // namespace
}  // namespace pelta::db::testing
