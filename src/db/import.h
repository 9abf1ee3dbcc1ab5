// One-time import of the older product's history ("hoardly.db" in the
// folder "com.hoardly.app" beside the data folder), with a retry at the
// next launch after a failure.
//
// A failed import leaves the marker file "pelta.import-pending" beside the
// database. While it exists the import is due again even though "pelta.db"
// exists (start-up creates it right after the failure); that retry merges
// the old history into the existing database instead of replacing it, so
// nothing captured in the meantime is lost.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace pelta::db {

// "pelta.db" -> "pelta.import-pending".
std::filesystem::path import_marker_path(const std::filesystem::path& db_path);

// True when the database file does not exist yet or an earlier import
// failed (the marker exists).
bool import_due(const std::filesystem::path& data_dir, const std::filesystem::path& db_path);

// Copies the old history in. Succeeds when there is nothing to import or
// the import worked (logs "imported history from <old path>"); otherwise
// logs "history import failed: <message>", writes the marker and returns
// the message. The old file is only read.
Status import_old_history(const std::filesystem::path& data_dir,
                          const std::filesystem::path& db_path);

}  // namespace pelta::db
