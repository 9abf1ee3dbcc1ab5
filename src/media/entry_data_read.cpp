// Entry-data read through the shared connection.
#include "media/entry_data_read.h"

namespace pelta::media {

// Fetches one stored blob by entry id and format, keeping a failed statement, an absent row and
// found bytes apart, either under a lock the caller holds or through a reader that locks for
// itself.
Result<std::optional<std::vector<std::uint8_t>>> read_entry_data(db::Database& db,
                                                                 std::int64_t entry_id,
                                                                 std::string_view format) {
  auto stmt = db.prepare(kEntryDataSql);
  if (!stmt.ok()) return stmt.error();
  stmt->bind(1, entry_id).bind(2, format);
  auto row = stmt->step();
  if (!row.ok()) return row.error();
  if (!row.value()) return std::optional<std::vector<std::uint8_t>>();
  return std::optional<std::vector<std::uint8_t>>(stmt->column_blob(0));
}

// std::mutex is not recursive, so code already holding db_mutex must call read_entry_data
// directly.
EntryDataReader locked_entry_data_reader(std::mutex& db_mutex, db::Database& db) {
  return [&db_mutex, &db](std::int64_t entry_id, std::string_view format) {
    std::lock_guard lock(db_mutex);
    return read_entry_data(db, entry_id, format);
  };
}

}  // namespace pelta::media
