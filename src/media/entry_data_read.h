// The entry-data read shared by the media scheme and the paste command:
// "SELECT data FROM entry_data WHERE entry_id = ?1 AND format = ?2".
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "media/media_handler.h"

namespace pelta::media {

inline constexpr std::string_view kEntryDataSql =
    "SELECT data FROM entry_data WHERE entry_id = ?1 AND format = ?2";

// One row's blob, nullopt when there is none, or the SQLite error text.
// REQUIRES: the caller holds the connection's lock.
Result<std::optional<std::vector<std::uint8_t>>> read_entry_data(db::Database& db,
                                                                 std::int64_t entry_id,
                                                                 std::string_view format);

// A reader for serve_media that takes `db_mutex` for the single read.
// Both references must outlive every request.
EntryDataReader locked_entry_data_reader(std::mutex& db_mutex, db::Database& db);

}  // namespace pelta::media
