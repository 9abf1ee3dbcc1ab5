// Retention: the three limits that bound the history, the expiry of items
// recognised as secrets, and the prune that enforces both. Favourites are
// exempt from every limit and never expire.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

inline constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// Copied from the settings at the moment a prune runs.
struct RetentionLimits {
  std::uint32_t max_entries = 10'000;
  std::uint32_t retention_days = 0;  // 0 = no age limit
  std::uint32_t max_images = 300;
};

// Deletes the items whose expiry time has come, then non-favourite items
// older than the age limit (an item used
// exactly at the cut-off stays), then all but the `max_images` most recent
// non-favourite images, then all but the `max_entries` most recent
// non-favourite items; when any went, erases their text from the search
// indexes (remove_and_erase in erase_traces.h: in the caller's transaction
// if one is open, which then truncates the write-ahead log after its
// commit). Returns the number of rows removed. The caller holds the db
// lock. The error text is the SQLite message (callers decide how to report
// it).
Result<std::int64_t> prune_history(Database& db, const RetentionLimits& limits,
                                   std::int64_t now_ms);

// What the prune inside a capture did.
struct CapturePrune {
  std::int64_t removed = 0;
  // Items the limits removed are still in the index segments: the next
  // retention pass merges them out (see prune_in_capture).
  bool merge_owed = false;
};

// The prune inside a capture's transaction: as prune_history, except that
// only expired secrets are erased from the search indexes at once. At a
// full history every capture removes one item by the limit, and a merge
// rewrites both indexes (about half a second of processor time at 10,000
// items), so those items' text leaves the indexes at the retention pass
// (hourly) that follows. The caller holds the db lock and an open
// transaction.
Result<CapturePrune> prune_in_capture(Database& db, const RetentionLimits& limits,
                                      std::int64_t now_ms);

// Deletes the non-favourite items whose `expires_at` is at or before
// `now_ms` (an item expiring at 1000 is still there at 999 and gone at
// 1000), erasing their text as prune_history does. Returns the number
// removed; the error text is the SQLite message.
Result<std::int64_t> delete_expired(Database& db, std::int64_t now_ms);

// True when item `id` exists and its expiry time has come at `now_ms` (the
// items delete_expired() removes, while they are still there: the pass
// that removes them may not have run yet). The error text is the SQLite
// message.
Result<bool> entry_expired(Database& db, std::int64_t id, std::int64_t now_ms);

// The earliest `expires_at` of a non-favourite item, or nothing when no
// item expires.
Result<std::optional<std::int64_t>> next_expiry(Database& db);

// Copies the write-ahead log into the database and truncates it, so that
// pages of deleted items (overwritten in the database by secure deletion)
// keep no copy in the log. Outside a transaction; errors are ignored.
void truncate_wal(Database& db);

// "PRAGMA incremental_vacuum": gives all free pages back to the file
// system. Errors are ignored.
void run_incremental_vacuum(Database& db);

}  // namespace pelta::db
