// Making deleted text unreadable in the database files: the items removed
// for privacy (expired secrets, a cleared history) must leave nothing in
// the full-text index segments, the write-ahead log or the backups kept
// from before a migration.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "db/database.h"
#include "db/prune.h"

namespace pelta::db {

// How long the copies made before a migration are kept after the migrated
// file first opened: time to go back to the older program if the new one
// misbehaves.
inline constexpr std::chrono::hours kMigrationBackupGraceHours{24 * 7};

// A delete from a full-text index only appends a delete marker; the
// deleted item's terms stay in the older segments (and the marker repeats
// them) until those segments are merged. Merges every segment of the
// trigram and the short-word index into one, which drops both, and
// truncates the write-ahead log. Secure deletion zeroes the pages the
// merge frees. Outside a transaction, with the db lock held. The cost
// grows with the size of the index (a rewrite of both indexes). Returns
// the first failure (the log is truncated either way); the text is the
// SQLite message.
Status erase_deleted_text(Database& db);

// Notes, for this connection, every deletion of an item recognised as a
// secret, whichever statement removes it (the expiry, the prune inside a
// capture, a change of the limits, the user's delete), so the next
// erase_if_secrets_deleted() merges its text out. open_database() calls it.
Status watch_secret_deletes(Database& db);

// Runs erase_deleted_text() when a secret was deleted on this connection
// since the last time; returns true when it ran. A failure is logged (the
// next call tries again). Outside a transaction, with the db lock held.
bool erase_if_secrets_deleted(Database& db);

// The prune of the start-up and of the retention pass: prune_history, then
// erase_if_secrets_deleted, else a truncation of the write-ahead log when
// anything was removed. Returns the number of items removed; the error
// text is the SQLite message.
Result<std::int64_t> prune_and_erase(Database& db, const RetentionLimits& limits,
                                     std::int64_t now_ms);

// Deletes the backups `pelta.vN.bak` beside `db_path` that were written
// at or before `cutoff_unix_ms` (their modification time is the time of the
// migration, which is the first opening of the migrated file). Failures
// are logged and otherwise ignored.
void remove_migration_backups(const std::filesystem::path& db_path, std::int64_t cutoff_unix_ms);

// Deletes every backup `pelta.vN.bak` beside `db_path`, whatever its age.
void remove_all_migration_backups(const std::filesystem::path& db_path);

// The file of the connection's main database ("" for an in-memory one).
std::filesystem::path database_file(Database& db);

}  // namespace pelta::db
