// History store commands on single items and on the whole history. Each
// runs on the caller's connection while the caller holds the db lock, and
// fails with the user-facing text (database failures go through
// database_error). Events are the caller's business.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

struct HistoryCounts {
  std::int64_t entries = 0;
  std::int64_t favorites = 0;
  std::int64_t snippets = 0;
  std::int64_t images = 0;
};

// {"entries":…,"favorites":…,"snippets":…,"images":…}
nlohmann::ordered_json to_json(const HistoryCounts& counts);

// The whole content of a text item; "That item has no text (it may be an
// image)." for a missing id or an image.
Result<std::string> get_entry_text(Database& db, std::int64_t id);

// Flips the favourite mark and clears the item's expiry either way (making
// it a favourite is the choice to keep it); returns the new state. "That
// item no longer exists." for a missing id.
Result<bool> toggle_favorite(Database& db, std::int64_t id);

// Deletes one item (its blobs and index row follow) and erases its text
// from the search indexes and the write-ahead log (remove_and_erase); a
// missing id succeeds and merges nothing.
Status delete_entry(Database& db, std::int64_t id);

// Deletes every item, or every non-favourite one, and erases their text
// from the index segments in the same transaction, then truncates the
// write-ahead log, gives the free pages back and deletes the backups made
// before migrations.
// Returns the number of items deleted.
Result<std::int64_t> clear_history(Database& db, bool include_favorites);

Result<HistoryCounts> get_counts(Database& db);

}  // namespace pelta::db
