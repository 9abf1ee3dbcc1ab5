// History store commands: one statement each (the deletes: one transaction
// with the merge that takes their text out of the search indexes), with the
// fixed user-facing messages.
#include "db/history.h"

#include "db/erase_traces.h"

namespace pelta::db {
namespace {

constexpr std::string_view kNoText = "That item has no text (it may be an image).";
constexpr std::string_view kNoItem = "That item no longer exists.";

}  // namespace

// The ordered JSON type keeps keys in insertion order, so the order of these assignments is the
// order in the output.
nlohmann::ordered_json to_json(const HistoryCounts& counts) {
  nlohmann::ordered_json out;
  out["entries"] = counts.entries;
  out["favorites"] = counts.favorites;
  out["snippets"] = counts.snippets;
  out["images"] = counts.images;
  return out;
}

Result<std::string> get_entry_text(Database& db, std::int64_t id) {
  // The kind filter makes an image and a missing id look alike: both yield no row, hence one
  // message for the two cases.
  auto statement = db.prepare("SELECT content FROM entries WHERE id = ?1 AND kind = 'text'");
  if (!statement.ok()) return database_error(statement.message());
  auto row = statement->bind(1, id).step();
  if (!row.ok()) return database_error(row.message());
  if (!*row) return MakeError(std::string(kNoText));
  return statement->column_text(0);
}

Result<bool> toggle_favorite(Database& db, std::int64_t id) {
  // Subtracting from 1 flips the mark in a single statement (0 becomes 1, 1 becomes 0), and
  // RETURNING hands back the value after the update, so no separate read is needed. A missing id
  // updates nothing and returns no row.
  auto statement = db.prepare(
      "UPDATE entries SET favorite = 1 - favorite, expires_at = NULL WHERE id = ?1 RETURNING "
      "favorite");
  if (!statement.ok()) return database_error(statement.message());
  auto row = statement->bind(1, id).step();
  if (!row.ok()) return database_error(row.message());
  if (!*row) return MakeError(std::string(kNoItem));
  // Read before the statement is run on, because a further step leaves this row and its columns
  // are no longer valid.
  const bool favorite = statement->column_int64(0) != 0;
  // Finish the statement so the update is complete before returning.
  if (auto done = statement->run(); !done.ok()) return database_error(done.message());
  return favorite;
}

Status delete_entry(Database& db, std::int64_t id) {
  // The lambda passes on plain SQLite errors, so that failures of the delete, the merge and the
  // commit are all translated once, below. Its count decides what follows: 0 for a missing id
  // skips the merge and the log truncation.
  auto deleted = remove_and_erase(db, [&]() -> Result<std::int64_t> {
    auto statement = db.prepare("DELETE FROM entries WHERE id = ?1");
    if (!statement.ok()) return statement.error();
    PELTA_RETURN_IF_ERROR(statement->bind(1, id).run());
    return db.changes();
  });
  if (!deleted.ok()) return database_error(deleted.message());
  return {};
}

Result<std::int64_t> clear_history(Database& db, bool include_favorites) {
  auto deleted = remove_and_erase(db, [&]() -> Result<std::int64_t> {
    auto statement = db.prepare(include_favorites ? "DELETE FROM entries"
                                                  : "DELETE FROM entries WHERE favorite = 0");
    if (!statement.ok()) return statement.error();
    PELTA_RETURN_IF_ERROR(statement->run());
    return db.changes();
  });
  if (!deleted.ok()) return database_error(deleted.message());
  // Reached only once the delete has succeeded, so a failure keeps the backups; a count of 0 still
  // runs all the cleanup. The vacuum comes before the truncation because the pages it moves are
  // themselves written to the log.
  run_incremental_vacuum(db);
  truncate_wal(db);
  // The backups made before a migration hold the whole history.
  remove_all_migration_backups(database_file(db));
  return *deleted;
}

Result<HistoryCounts> get_counts(Database& db) {
  // Scalar subqueries give exactly one row, with zeros for empty tables, and a single statement
  // takes all four counts from the same state. A favourite image counts under entries, favorites
  // and images alike.
  auto statement = db.prepare(
      "SELECT (SELECT count(*) FROM entries), (SELECT count(*) FROM entries WHERE favorite = 1), "
      "(SELECT count(*) FROM snippets), (SELECT count(*) FROM entries WHERE kind = 'image')");
  if (!statement.ok()) return database_error(statement.message());
  auto row = statement->step();
  if (!row.ok()) return database_error(row.message());
  if (!*row) return database_error("no row");
  // Filled by position: the column order of the query must match the field order of HistoryCounts.
  return HistoryCounts{statement->column_int64(0), statement->column_int64(1),
                       statement->column_int64(2), statement->column_int64(3)};
}

}  // namespace pelta::db
