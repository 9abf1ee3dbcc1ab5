// Start-up steps 1-8: from the data folder to the loaded settings.
#include "app/storage_open.h"

#include "app/data_dir.h"
#include "base/log.h"
#include "base/version.h"
#include "db/import.h"
#include "db/open.h"

namespace pelta::app {

std::variant<OpenedStorage, OpenFailure> open_storage(
    const std::optional<std::filesystem::path>& data_dir_override) {
  auto dir = resolve_data_dir(data_dir_override);
  if (!dir.ok()) return OpenFailure{OpenFailure::Stage::kDataDir, dir.message(), {}};
  if (auto created = create_data_dir(*dir); !created.ok()) {
    return OpenFailure{OpenFailure::Stage::kDataDir,
                       "Pelta couldn't create its data folder: " + created.message(),
                       {}};
  }
  // Checked before the log opens: nothing is written into a folder another
  // user could read. The log and the database are opened through the
  // checked descriptor.
  auto opened = open_data_dir(*dir);
  if (!opened.ok()) return OpenFailure{OpenFailure::Stage::kDataDir, opened.message(), {}};
  const DataDir& folder = *opened;
  open_log_at(folder.fd.get(), kLogFileName);
  log_line(std::string("starting v") + kVersion);

  OpenedStorage storage;
  // While held, forget-me leaves the folder alone. A removal running right
  // now is the only way to miss it; the start goes on regardless.
  if (auto in_use = DataDirLock::share(folder); in_use.ok()) storage.in_use = std::move(*in_use);
  storage.data_dir = *dir;
  storage.db_path = *dir / kDatabaseFileName;

  if (db::import_due(storage.data_dir, storage.db_path)) {
    if (auto imported = db::import_old_history(storage.data_dir, storage.db_path); !imported.ok()) {
      storage.import_failure = imported.message();
    }
  }

  auto database = db::open_database_in(folder.fd.get(), folder.path, kDatabaseFileName);
  if (!database.ok()) {
    log_line("fatal: " + database.message());
    return OpenFailure{OpenFailure::Stage::kDatabase, database.message(), storage.db_path};
  }
  storage.db = std::move(database).value();
  storage.settings = db::load_settings(*storage.db);
  return storage;
}

std::string fatal_database_text(const std::string& error, const std::filesystem::path& db_path) {
  return "Pelta couldn't open its history database.\n\n" + error +
         "\n\nDatabase: " + db_path.string() + "\n\nYour data has not been modified.";
}

std::string import_failed_notice(const std::string& failure) {
  return "Couldn't bring over your history from Hoardly (" + failure +
         "). It's still in the old folder; Pelta will try again next launch.";
}

}  // namespace pelta::app
