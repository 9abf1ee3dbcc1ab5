// History store commands: one statement each (clear_history: one
// transaction), with the fixed user-facing messages.
#include "db/history.h"

#include "base/log.h"
#include "db/erase_traces.h"

namespace pelta::db {
namespace {

constexpr std::string_view kNoText = "That item has no text (it may be an image).";
constexpr std::string_view kNoItem = "That item no longer exists.";

}  // namespace

nlohmann::ordered_json to_json(const HistoryCounts& counts) {
  nlohmann::ordered_json out;
  out["entries"] = counts.entries;
  out["favorites"] = counts.favorites;
  out["snippets"] = counts.snippets;
  out["images"] = counts.images;
  return out;
}

Result<std::string> get_entry_text(Database& db, std::int64_t id) {
  auto statement = db.prepare("SELECT content FROM entries WHERE id = ?1 AND kind = 'text'");
  if (!statement.ok()) return database_error(statement.message());
  auto row = statement->bind(1, id).step();
  if (!row.ok()) return database_error(row.message());
  if (!*row) return MakeError(std::string(kNoText));
  return statement->column_text(0);
}

Result<bool> toggle_favorite(Database& db, std::int64_t id) {
  auto statement = db.prepare(
      "UPDATE entries SET favorite = 1 - favorite, expires_at = NULL WHERE id = ?1 RETURNING "
      "favorite");
  if (!statement.ok()) return database_error(statement.message());
  auto row = statement->bind(1, id).step();
  if (!row.ok()) return database_error(row.message());
  if (!*row) return MakeError(std::string(kNoItem));
  const bool favorite = statement->column_int64(0) != 0;
  // Finish the statement so the update is complete before returning.
  if (auto done = statement->run(); !done.ok()) return database_error(done.message());
  return favorite;
}

Status delete_entry(Database& db, std::int64_t id) {
  auto statement = db.prepare("DELETE FROM entries WHERE id = ?1");
  if (!statement.ok()) return database_error(statement.message());
  if (auto done = statement->bind(1, id).run(); !done.ok()) return database_error(done.message());
  return {};
}

Result<std::int64_t> clear_history(Database& db, bool include_favorites) {
  std::int64_t deleted = 0;
  {
    Transaction transaction(db, Transaction::Kind::kDeferred);
    if (!transaction.begun().ok()) return database_error(transaction.begun().message());
    auto statement = db.prepare(include_favorites ? "DELETE FROM entries"
                                                  : "DELETE FROM entries WHERE favorite = 0");
    if (!statement.ok()) return database_error(statement.message());
    if (auto done = statement->run(); !done.ok()) return database_error(done.message());
    deleted = db.changes();
    statement = Statement();
    if (auto committed = transaction.commit(); !committed.ok()) {
      return database_error(committed.message());
    }
  }
  // The cleared text must not stay readable in the index segments, the log
  // or the backups made before a migration (which hold the whole history).
  if (auto erased = erase_deleted_text(db); !erased.ok()) {
    log_line("couldn't merge the search indexes after clearing the history: " + erased.message());
  }
  run_incremental_vacuum(db);
  truncate_wal(db);
  remove_all_migration_backups(database_file(db));
  return deleted;
}

Result<HistoryCounts> get_counts(Database& db) {
  auto statement = db.prepare(
      "SELECT (SELECT count(*) FROM entries), (SELECT count(*) FROM entries WHERE favorite = 1), "
      "(SELECT count(*) FROM snippets), (SELECT count(*) FROM entries WHERE kind = 'image')");
  if (!statement.ok()) return database_error(statement.message());
  auto row = statement->step();
  if (!row.ok()) return database_error(row.message());
  if (!*row) return database_error("no row");
  return HistoryCounts{statement->column_int64(0), statement->column_int64(1),
                       statement->column_int64(2), statement->column_int64(3)};
}

}  // namespace pelta::db
