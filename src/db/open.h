// Opening the history database: configuration of the connection, the
// schema update with its backups and migrations, and incremental
// auto-vacuum.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

inline constexpr std::chrono::milliseconds kBusyTimeout{3000};

// Opens (creating if missing) and configures the database at `path`, brings
// its schema to kSchemaVersion and switches on incremental auto-vacuum.
// Every failure is returned with its message ("cannot open database: …",
// "cannot configure database: …", "database schema v5 is newer …",
// "cannot back up database before migration: …", "migration to vN failed:
// …"); a file whose schema is newer is left byte for byte as it was.
Result<std::unique_ptr<Database>> open_database(const std::filesystem::path& path);

// "pelta.db" with schema version 1 -> "pelta.v1.bak".
std::filesystem::path backup_path(const std::filesystem::path& db_path, int version);

// Runs the migrations from the file's user_version up to kSchemaVersion,
// each in its own transaction. With `backup`, a file at an older version
// (1 or later) is first copied with VACUUM INTO to backup_path(db_path,
// version). The connection must have the gram tokenizer registered.
Status update_schema(Database& db, const std::filesystem::path& db_path, bool backup);

// Switches the file to incremental auto-vacuum when it is not yet; a
// failure is logged and otherwise ignored.
void enable_incremental_vacuum(Database& db);

// Reads PRAGMA user_version.
Result<int> schema_version(Database& db);

}  // namespace pelta::db
