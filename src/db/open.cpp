// open_database: connection flags and pragmas, the version check, the
// backup before migrating, the migration steps and incremental vacuum.
#include "db/open.h"

#include <string>
#include <system_error>

#include "base/log.h"
#include "base/private_files.h"
#include "db/fold.h"
#include "db/gram_index.h"
#include "db/schema.h"

namespace pelta::db {
namespace {

constexpr int kAutoVacuumIncremental = 2;

std::string newer_schema_message(int version) {
  return std::string("database schema v")
      .append(std::to_string(version))
      .append(" is newer than this version of Pelta supports (v")
      .append(std::to_string(kSchemaVersion))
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

Status run_step(Database& db, int step) {
  if (auto begun = db.begin_deferred(); !begun.ok()) return begun.error();
  const Migration& migration = kMigrations[static_cast<std::size_t>(step - 1)];
  Status done = db.exec(migration.script);
  if (done.ok() && migration.populate != nullptr) done = migration.populate(db);
  if (done.ok()) done = db.exec(std::string("PRAGMA user_version = ").append(std::to_string(step)));
  if (done.ok()) done = db.commit();
  if (!done.ok()) db.rollback();
  return done;
}

// SQLite opens a file it cannot write read-only without an error; every
// capture would then fail while the status says "Recording".
bool opened_read_only(Database& db) { return sqlite3_db_readonly(db.handle(), "main") == 1; }

}  // namespace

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
  auto version = schema_version(db);
  if (!version.ok()) return version.error();
  const int from = *version;
  if (from > kSchemaVersion) return MakeError(newer_schema_message(from));
  if (from == kSchemaVersion) return {};
  if (backup && from >= 1) {
    if (auto copied = copy_database(db, backup_path(db_path, from)); !copied.ok()) {
      return MakeError("cannot back up database before migration: " + copied.message());
    }
  }
  for (int step = from + 1; step <= kSchemaVersion; ++step) {
    if (auto done = run_step(db, step); !done.ok()) {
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
  // The side files take the main file's mode when SQLite creates them.
  if (auto prepared = prepare_private_file(path); !prepared.ok()) {
    return MakeError("cannot open database: " + prepared.message());
  }
  for (const char* side : {"-wal", "-shm"}) restrict_to_owner(path.string() + side);
  sqlite3* connection = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &connection,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string error = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
    sqlite3_close_v2(connection);
    return MakeError("cannot open database: " + error);
  }
  auto db = std::make_unique<Database>(connection);
  if (opened_read_only(*db)) return MakeError(std::string(kReadOnlyDatabaseError));

  // The version is checked before any pragma: switching a newer file to
  // WAL would already rewrite its header, and such a file must stay as it
  // was.
  auto version = schema_version(*db);
  if (!version.ok()) return MakeError("cannot open database: " + version.message());
  if (*version > kSchemaVersion) return MakeError(newer_schema_message(*version));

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
