// open_database: connection flags and pragmas, the version check, the
// backup before migrating, the migration steps and incremental vacuum.
#include "db/open.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>
#include <string>
#include <system_error>

#include "base/log.h"
#include "base/private_files.h"
#include "db/fold.h"
#include "db/gram_index.h"
#include "db/prune.h"

namespace pelta::db {
namespace {

constexpr int kAutoVacuumIncremental = 2;

std::string newer_schema_message(int version, int supported) {
  return std::string("database schema v")
      .append(std::to_string(version))
      .append(" is newer than this version of Pelta supports (v")
      .append(std::to_string(supported))
      .append("). Update Pelta, or move the database aside to start fresh.");
}

Status configure(Database& db) {
  // Deleted and cleared items (expired secrets above all) must not linger in
  // free pages, whatever the default of the SQLite build.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                             "PRAGMA foreign_keys = ON", "PRAGMA secure_delete = ON"}) {
    if (auto done = db.exec(pragma); !done.ok()) return done.error();
  }
  if (sqlite3_busy_timeout(db.handle(), static_cast<int>(kBusyTimeout.count())) != SQLITE_OK) {
    return MakeError(db.last_error());
  }
  if (register_fold_contains(db.handle()) != SQLITE_OK) return MakeError(db.last_error());
  return register_gram_tokenizer(db);
}

Status run_step(Database& db, const Migration& migration, int step) {
  if (auto begun = db.begin_deferred(); !begun.ok()) return begun.error();
  Status done = db.exec(migration.script);
  if (done.ok() && migration.populate != nullptr) done = migration.populate(db);
  if (done.ok()) done = db.exec(std::string("PRAGMA user_version = ").append(std::to_string(step)));
  if (done.ok()) done = db.commit();
  if (!done.ok()) db.rollback();
  return done;
}

// Deletes from the backup at `path` (a file of schema `version`) every
// item that expires, due or not, and merges their text out of its search
// indexes; secure deletion zeroes the pages they leave. The journal stays
// in memory so no copy of those pages is written beside the file.
Status drop_expiring_items(const std::filesystem::path& path, int version) {
  if (version < kSecretColumnsVersion) return {};  // no item of such a file expires
  auto connected = connect_database(path.string(), SQLITE_OPEN_READWRITE);
  if (!connected.ok()) return connected.error();
  Database& backup = **connected;
  for (const char* pragma :
       {"PRAGMA journal_mode = MEMORY", "PRAGMA secure_delete = ON", "PRAGMA foreign_keys = ON"}) {
    PELTA_RETURN_IF_ERROR(backup.exec(pragma));
  }
  PELTA_RETURN_IF_ERROR(register_gram_tokenizer(backup));
  // delete_expired merges the deleted text out of both indexes.
  auto deleted = delete_expired(backup, std::numeric_limits<std::int64_t>::max());
  if (!deleted.ok()) return deleted.error();
  return {};
}

// SQLite opens a file it cannot write read-only without an error; every
// capture would then fail while the status says "Recording".
bool opened_read_only(Database& db) { return sqlite3_db_readonly(db.handle(), "main") == 1; }

// True when the main file of the connection is `expected`. SQLite opens by
// path, resolving the links on it; the file it names must be the one found
// through the folder's descriptor.
bool opened_file_is(Database& db, const FileId& expected) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  struct stat info {};
  return file != nullptr && ::stat(file, &info) == 0 &&
         FileId{info.st_dev, info.st_ino} == expected;
}

}  // namespace

Result<std::unique_ptr<Database>> connect_database(const std::string& name, int flags) {
  sqlite3* connection = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &connection, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string error = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
    sqlite3_close_v2(connection);
    return MakeError(std::move(error));
  }
  return std::make_unique<Database>(connection);
}

Status copy_database(Database& db, const std::filesystem::path& target) {
  std::error_code ignored;
  std::filesystem::remove(target, ignored);
  // VACUUM INTO accepts an empty file; created here so the copy is private.
  PELTA_RETURN_IF_ERROR(prepare_private_file(target));
  auto statement = db.prepare("VACUUM INTO ?1");
  if (!statement.ok()) return statement.error();
  statement->bind(1, target.string());
  return statement->run();
}

std::filesystem::path backup_path(const std::filesystem::path& db_path, int version) {
  std::filesystem::path backup = db_path;
  backup.replace_extension(std::string("v").append(std::to_string(version)).append(".bak"));
  return backup;
}

Result<int> schema_version(Database& db) {
  auto statement = db.prepare("PRAGMA user_version");
  if (!statement.ok()) return statement.error();
  auto row = statement->step();
  if (!row.ok()) return row.error();
  return *row ? static_cast<int>(statement->column_int64(0)) : 0;
}

Status update_schema(Database& db, const std::filesystem::path& db_path, bool backup) {
  return update_schema(db, db_path, backup, kMigrations);
}

Status update_schema(Database& db, const std::filesystem::path& db_path, bool backup,
                     std::span<const Migration> migrations) {
  const int target = static_cast<int>(migrations.size());
  auto version = schema_version(db);
  if (!version.ok()) return version.error();
  const int from = *version;
  if (from > target) return MakeError(newer_schema_message(from, target));
  if (from == target) return {};
  if (backup && from >= 1) {
    const std::filesystem::path copy = backup_path(db_path, from);
    Status copied = copy_database(db, copy);
    if (copied.ok()) copied = drop_expiring_items(copy, from);
    if (!copied.ok()) {
      std::error_code ignored;
      std::filesystem::remove(copy, ignored);
      return MakeError("cannot back up database before migration: " + copied.message());
    }
  }
  for (int step = from + 1; step <= target; ++step) {
    const Migration& migration = migrations[static_cast<std::size_t>(step - 1)];
    if (auto done = run_step(db, migration, step); !done.ok()) {
      return MakeError(std::string("migration to v")
                           .append(std::to_string(step))
                           .append(" failed: ")
                           .append(done.message()));
    }
  }
  return {};
}

void enable_incremental_vacuum(Database& db) {
  auto statement = db.prepare("PRAGMA auto_vacuum");
  if (!statement.ok()) return;
  auto row = statement->step();
  if (!row.ok() || !*row) return;
  const bool already = statement->column_int64(0) == kAutoVacuumIncremental;
  statement = Statement();  // reset before VACUUM, which needs no open statements
  if (already) return;
  Status done = db.exec("PRAGMA auto_vacuum = INCREMENTAL");
  if (done.ok()) done = db.exec("VACUUM");
  if (!done.ok()) log_line("couldn't enable incremental vacuum: " + done.message());
}

Result<std::unique_ptr<Database>> open_database(const std::filesystem::path& path) {
  return open_database_in(AT_FDCWD, path.parent_path(), path);
}

Result<std::unique_ptr<Database>> open_database_in(int dir_fd, const std::filesystem::path& dir,
                                                   const std::filesystem::path& name) {
  const std::filesystem::path path = dir_fd == AT_FDCWD ? name : dir / name;
  // The side files take the main file's mode when SQLite creates them.
  auto prepared = prepare_private_file_at(dir_fd, name);
  if (!prepared.ok()) return MakeError("cannot open database: " + prepared.message());
  for (const char* side : {"-wal", "-shm"}) restrict_to_owner_at(dir_fd, name.string() + side);
  auto connected =
      connect_database(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
  if (!connected.ok()) return MakeError("cannot open database: " + connected.message());
  std::unique_ptr<Database> db = std::move(connected).value();
  if (!opened_file_is(*db, *prepared)) {
    return MakeError("cannot open database: " + path.string() +
                     " was replaced while it was being opened");
  }
  if (opened_read_only(*db)) return MakeError(std::string(kReadOnlyDatabaseError));

  // The version is checked before any pragma: switching a newer file to
  // WAL would already rewrite its header, and such a file must stay as it
  // was.
  auto version = schema_version(*db);
  if (!version.ok()) return MakeError("cannot open database: " + version.message());
  if (*version > kSchemaVersion) return MakeError(newer_schema_message(*version, kSchemaVersion));

  if (auto configured = configure(*db); !configured.ok()) {
    return MakeError("cannot configure database: " + configured.message());
  }
  if (auto updated = update_schema(*db, path, /*backup=*/true); !updated.ok()) {
    return updated.error();
  }
  enable_incremental_vacuum(*db);
  return db;
}

}  // namespace pelta::db
