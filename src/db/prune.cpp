// prune_history: three DELETE statements, each with an ordered subquery so
// the surplus rows are never read into the program, each skipped when a
// count from an index shows it has nothing to delete; then the merge that
// takes the removed text out of the search indexes.
#include "db/prune.h"

#include <initializer_list>

#include "db/erase_traces.h"

namespace pelta::db {
namespace {

// The unary plus keeps the planner off entries_fav_recent, which would
// visit every non-favourite row and read it from the table to test its
// expiry; the partial expiry index holds only the few items that expire.
constexpr std::string_view kDeleteExpired =
    "DELETE FROM entries WHERE expires_at <= ?1 AND +favorite = 0";
constexpr std::string_view kEntryExpired =
    "SELECT 1 FROM entries WHERE id = ?2 AND expires_at <= ?1 AND +favorite = 0";
constexpr std::string_view kNextExpiry =
    "SELECT min(expires_at) FROM entries WHERE expires_at IS NOT NULL AND +favorite = 0";
constexpr std::string_view kDeleteByAge =
    "DELETE FROM entries WHERE favorite = 0 AND last_used_at < ?1";
// The planner would walk entries_fav_recent here and read every
// non-favourite row (overflow pages included, as `kind` follows `content`)
// to test its kind; the kind index visits only the images. Same rows.
constexpr std::string_view kDeleteSurplusImages =
    "DELETE FROM entries WHERE id IN ("
    "SELECT id FROM entries INDEXED BY entries_kind_recent WHERE favorite = 0 AND kind = 'image' "
    "ORDER BY last_used_at DESC, id DESC LIMIT -1 OFFSET ?1)";
// The same rows without the hint, for a file that lacks the kind index (an
// older or repaired file): a hint naming a missing index fails to prepare.
constexpr std::string_view kDeleteSurplusImagesUnhinted =
    "DELETE FROM entries WHERE id IN ("
    "SELECT id FROM entries WHERE favorite = 0 AND kind = 'image' "
    "ORDER BY last_used_at DESC, id DESC LIMIT -1 OFFSET ?1)";
// An upper bound of the item count from the two ends of the id b-tree (two
// page reads): at or under the limit, no count is needed.
constexpr std::string_view kIdSpan =
    "SELECT coalesce((SELECT max(id) FROM entries) - (SELECT min(id) FROM entries) + 1, 0)";
// Non-favourite items: the whole count comes from an index's page count
// (no row is visited), the favourites from their own index range; ordering
// every non-favourite item to find none past the limit visits them all.
constexpr std::string_view kCountNonFavorites =
    "SELECT (SELECT count(*) FROM entries) - (SELECT count(*) FROM entries WHERE favorite = 1)";
// Every image, favourite or not, from the kind index alone: at or under
// the limit, no non-favourite image can be past it.
constexpr std::string_view kCountImages = "SELECT count(*) FROM entries WHERE kind = 'image'";
constexpr std::string_view kDeleteSurplusEntries =
    "DELETE FROM entries WHERE id IN ("
    "SELECT id FROM entries WHERE favorite = 0 "
    "ORDER BY last_used_at DESC, id DESC LIMIT -1 OFFSET ?1)";

// Runs the first of `forms` that prepares and runs (they delete the same
// rows; a failed statement changes nothing, as each is atomic).
Result<std::int64_t> delete_rows(Database& db, std::initializer_list<std::string_view> forms,
                                 std::int64_t parameter) {
  Error last = MakeError("no statement");
  for (std::string_view sql : forms) {
    auto statement = db.prepare(sql);
    if (!statement.ok()) {
      last = statement.error();
      continue;
    }
    if (auto done = statement->bind(1, parameter).run(); !done.ok()) {
      last = done.error();
      continue;
    }
    return static_cast<std::int64_t>(db.changes());
  }
  return last;
}

// The single integer `sql` gives.
Result<std::int64_t> count_rows(Database& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement.ok()) return statement.error();
  auto row = statement->step();
  if (!row.ok()) return row.error();
  return *row ? statement->column_int64(0) : 0;
}

Result<std::int64_t> delete_expired_rows(Database& db, std::int64_t now_ms) {
  return delete_rows(db, {kDeleteExpired}, now_ms);
}

// The deletions of the three limits, without the merge of the indexes.
Result<std::int64_t> prune_limit_rows(Database& db, const RetentionLimits& limits,
                                      std::int64_t now_ms) {
  std::int64_t removed = 0;
  if (limits.retention_days != 0) {
    const std::int64_t cutoff =
        now_ms - static_cast<std::int64_t>(limits.retention_days) * kMillisecondsPerDay;
    auto by_age = delete_rows(db, {kDeleteByAge}, cutoff);
    if (!by_age.ok()) return by_age.error();
    removed += *by_age;
  }
  auto images = count_rows(db, kCountImages);
  if (!images.ok()) return images.error();
  if (*images > static_cast<std::int64_t>(limits.max_images)) {
    auto deleted =
        delete_rows(db, {kDeleteSurplusImages, kDeleteSurplusImagesUnhinted}, limits.max_images);
    if (!deleted.ok()) return deleted.error();
    removed += *deleted;
  }
  auto span = count_rows(db, kIdSpan);
  if (!span.ok()) return span.error();
  auto entries = *span > static_cast<std::int64_t>(limits.max_entries)
                     ? count_rows(db, kCountNonFavorites)
                     : Result<std::int64_t>(*span);
  if (!entries.ok()) return entries.error();
  if (*entries > static_cast<std::int64_t>(limits.max_entries)) {
    auto deleted = delete_rows(db, {kDeleteSurplusEntries}, limits.max_entries);
    if (!deleted.ok()) return deleted.error();
    removed += *deleted;
  }
  return removed;
}

// The deletions of prune_history, without the merge of the indexes.
Result<std::int64_t> prune_rows(Database& db, const RetentionLimits& limits, std::int64_t now_ms) {
  auto expired = delete_expired_rows(db, now_ms);
  if (!expired.ok()) return expired.error();
  auto by_limits = prune_limit_rows(db, limits, now_ms);
  if (!by_limits.ok()) return by_limits.error();
  return *expired + *by_limits;
}

}  // namespace

Result<CapturePrune> prune_in_capture(Database& db, const RetentionLimits& limits,
                                      std::int64_t now_ms) {
  auto expired = delete_expired(db, now_ms);
  if (!expired.ok()) return expired.error();
  auto by_limits = prune_limit_rows(db, limits, now_ms);
  if (!by_limits.ok()) return by_limits.error();
  return CapturePrune{.removed = *expired + *by_limits, .merge_owed = *by_limits > 0};
}

Result<std::int64_t> delete_expired(Database& db, std::int64_t now_ms) {
  return remove_and_erase(db, [&] { return delete_expired_rows(db, now_ms); });
}

Result<std::int64_t> prune_history(Database& db, const RetentionLimits& limits,
                                   std::int64_t now_ms) {
  return remove_and_erase(db, [&] { return prune_rows(db, limits, now_ms); });
}

Result<bool> entry_expired(Database& db, std::int64_t id, std::int64_t now_ms) {
  auto statement = db.prepare(kEntryExpired);
  if (!statement.ok()) return statement.error();
  statement->bind(1, now_ms).bind(2, id);
  auto row = statement->step();
  if (!row.ok()) return row.error();
  return *row;
}

Result<std::optional<std::int64_t>> next_expiry(Database& db) {
  auto statement = db.prepare(kNextExpiry);
  if (!statement.ok()) return statement.error();
  auto row = statement->step();
  if (!row.ok()) return row.error();
  if (!*row || statement->column_is_null(0)) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(statement->column_int64(0));
}

void truncate_wal(Database& db) { static_cast<void>(db.exec("PRAGMA wal_checkpoint(TRUNCATE)")); }

void run_incremental_vacuum(Database& db) {
  static_cast<void>(db.exec("PRAGMA incremental_vacuum"));
}

}  // namespace pelta::db
