// Opening the history database: configuration of the connection, the
// schema update with its backups and migrations, and incremental
// auto-vacuum.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/database.h"
#include "db/schema.h"

namespace pelta::db {

inline constexpr std::chrono::milliseconds kBusyTimeout{3000};
inline constexpr std::string_view kReadOnlyDatabaseError =
    "cannot open database: the file is read-only";

// Opens (creating if missing, with mode 0600) and configures the database at `path`, brings
// its schema to kSchemaVersion and switches on incremental auto-vacuum.
// Every failure is returned with its message ("cannot open database: …",
// kReadOnlyDatabaseError, "cannot configure database: …", "database schema v5 is newer …",
// "cannot back up database before migration: …", "migration to vN failed:
// …"); a file whose schema is newer is left byte for byte as it was.
Result<std::unique_ptr<Database>> open_database(const std::filesystem::path& path);

// open_database for the file `name` in the folder open as `dir_fd`, whose
// path is `dir`. The file is created, tightened and checked through the
// descriptor (a symbolic link or anything but a regular file in its place
// is refused: "cannot open database: …"), and before anything is read or
// written the file SQLite opened by path must be that very file.
Result<std::unique_ptr<Database>> open_database_in(int dir_fd, const std::filesystem::path& dir,
                                                   const std::filesystem::path& name);

// A bare connection to `name` (a path, or a URI with SQLITE_OPEN_URI) with
// the sqlite3_open_v2 `flags` (SQLITE_OPEN_NOMUTEX is added); nothing is
// configured. The error text is SQLite's.
Result<std::unique_ptr<Database>> connect_database(const std::string& name, int flags);

// Copies the database with VACUUM INTO to `target` (replaced when it
// exists), created with mode 0600.
Status copy_database(Database& db, const std::filesystem::path& target);

// "pelta.db" with schema version 1 -> "pelta.v1.bak".
std::filesystem::path backup_path(const std::filesystem::path& db_path, int version);

// Runs the migrations from the file's user_version up to kSchemaVersion,
// each in its own transaction. With `backup`, a file at an older version
// (1 or later) is first copied with VACUUM INTO to backup_path(db_path,
// version). The copy is kept for days after the migration, longer than an
// item that expires may live, so every such item (a secret, whether its
// time has come or not) is deleted from the copy and its text merged out
// of the copy's search indexes. The connection must have the gram
// tokenizer registered.
Status update_schema(Database& db, const std::filesystem::path& db_path, bool backup);

// The same with the steps `migrations` (step n is migrations[n - 1]), so
// a test can run a step beyond the current schema.
Status update_schema(Database& db, const std::filesystem::path& db_path, bool backup,
                     std::span<const Migration> migrations);

// Switches the file to incremental auto-vacuum when it is not yet; a
// failure is logged and otherwise ignored.
void enable_incremental_vacuum(Database& db);

// Reads PRAGMA user_version.
Result<int> schema_version(Database& db);

}  // namespace pelta::db
