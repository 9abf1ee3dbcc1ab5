// Making deleted text unreadable in the database files: every item removed
// (by the user, a cleared history, an expiry or a limit) must leave nothing
// in the full-text index segments or the write-ahead log, and a cleared
// history nothing in the backups kept from before a migration.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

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
// them) until a merge that reaches the oldest segment drops both. Merges
// every segment of the trigram and the short-word index into one. Runs in
// the caller's transaction when one is open, so that a delete and its
// merge commit together (a crash between them would leave the text in the
// index with nothing to say so). Secure deletion zeroes the pages the
// merge frees. The cost grows with the size of the index (a rewrite of
// both indexes); the error text is the SQLite message.
Status erase_deleted_text(Database& db);

// Runs `remove`, which deletes items and returns how many (a
// Result<std::int64_t>), and, when it deleted any, erase_deleted_text: in
// the caller's transaction when one is open (the caller truncates the
// write-ahead log after its commit), else in one of its own, after whose
// commit the log is truncated. Any failure rolls the whole back, so an
// item is either still there or gone without a trace in the indexes.
template <typename Remove>
Result<std::int64_t> remove_and_erase(Database& db, Remove&& remove);

// Deletes the backups `pelta.vN.bak` beside `db_path` that were written
// at or before `cutoff_unix_ms` (their modification time is the time of the
// migration, which is the first opening of the migrated file). Failures
// are logged and otherwise ignored.
void remove_migration_backups(const std::filesystem::path& db_path, std::int64_t cutoff_unix_ms);

// Deletes every backup `pelta.vN.bak` beside `db_path`, whatever its age.
void remove_all_migration_backups(const std::filesystem::path& db_path);

// The file of the connection's main database ("" for an in-memory one).
std::filesystem::path database_file(Database& db);

template <typename Remove>
Result<std::int64_t> remove_and_erase(Database& db, Remove&& remove) {
  const bool own_transaction = sqlite3_get_autocommit(db.handle()) != 0;
  std::optional<Transaction> transaction;
  if (own_transaction) {
    transaction.emplace(db);
    if (!transaction->begun().ok()) return transaction->begun().error();
  }
  Result<std::int64_t> removed = remove();
  if (!removed.ok()) return removed.error();
  if (*removed > 0) PELTA_RETURN_IF_ERROR(erase_deleted_text(db));
  if (!own_transaction) return removed;
  PELTA_RETURN_IF_ERROR(transaction->commit());
  if (*removed > 0) truncate_wal(db);
  return removed;
}

}  // namespace pelta::db
