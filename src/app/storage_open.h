// Opening the history for a process: data folder, log, the one-time import
// of the older product's history, the database at the current schema and
// the settings. Shared by the app's start-up and pelta-cli so both open the
// database exactly the same way.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/data_dir_lock.h"
#include "base/result.h"
#include "db/database.h"
#include "db/settings.h"

namespace pelta::app {

struct OpenedStorage {
  // The data folder held shared for as long as the storage is used.
  DataDirLock in_use;
  std::filesystem::path data_dir;
  std::filesystem::path db_path;
  std::unique_ptr<db::Database> db;
  db::Settings settings;
  // Why the import of the older history failed, when it did.
  std::optional<std::string> import_failure;
};

// What went wrong while opening, and which step it was.
struct OpenFailure {
  enum class Stage { kDataDir, kDatabase } stage;
  std::string message;
  std::filesystem::path db_path;
};

// Resolves, creates, opens and checks the data folder (open_data_dir; a
// kDataDir failure is a sentence for standard error), opens the log
// through the folder's descriptor ("starting v…"),
// imports the older history when due, opens and migrates the database and
// loads the settings (defaults when the row is missing or unreadable).
std::variant<OpenedStorage, OpenFailure> open_storage(
    const std::optional<std::filesystem::path>& data_dir_override);

// The text of the fatal box shown when the database cannot be opened.
std::string fatal_database_text(const std::string& error, const std::filesystem::path& db_path);

// The notice shown after a failed import of the older history.
std::string import_failed_notice(const std::string& failure);

}  // namespace pelta::app
