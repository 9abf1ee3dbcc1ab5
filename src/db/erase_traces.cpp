// erase_deleted_text and the sweep of the backups made before migrations.
#include "db/erase_traces.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "base/log.h"
#include "db/open.h"

namespace pelta::db {
namespace {

constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kNoCutoff = std::numeric_limits<std::int64_t>::max();

// Both full-text indexes over `entries` (the trigram index and the
// short-word index); each holds the text of every item in its segments.
constexpr std::string_view kOptimizeIndexes[] = {
    "INSERT INTO entries_fts(entries_fts) VALUES ('optimize')",
    "INSERT INTO entries_grams(entries_grams) VALUES ('optimize')",
};

// The modification time of `path` in Unix milliseconds, or nothing when it
// is not a regular file.
std::optional<std::int64_t> modified_unix_ms(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * kMillisecondsPerSecond +
         info.st_mtim.tv_nsec / kNanosecondsPerMillisecond;
}

}  // namespace

Status erase_deleted_text(Database& db) {
  // No incremental vacuum here: the merge writes the new segment at the end
  // of the file, and a vacuum would move all of it back on every pass. The
  // freed pages are zeroed (secure deletion) and reused by the next merge.
  for (std::string_view sql : kOptimizeIndexes) PELTA_RETURN_IF_ERROR(db.exec(sql));
  return {};
}

void remove_migration_backups(const std::filesystem::path& db_path, std::int64_t cutoff_unix_ms) {
  // Backups are only ever made of versions below the current one.
  for (int version = 1; version < kSchemaVersion; ++version) {
    const std::filesystem::path backup = backup_path(db_path, version);
    const auto modified = modified_unix_ms(backup);
    if (!modified || (cutoff_unix_ms != kNoCutoff && *modified > cutoff_unix_ms)) continue;
    std::error_code error;
    if (std::filesystem::remove(backup, error)) {
      log_line("removed the backup " + backup.filename().string());
    } else if (error) {
      log_line("couldn't remove the backup " + backup.string() + ": " + error.message());
    }
  }
}

void remove_all_migration_backups(const std::filesystem::path& db_path) {
  remove_migration_backups(db_path, kNoCutoff);
}

std::filesystem::path database_file(Database& db) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  return file != nullptr ? std::filesystem::path(file) : std::filesystem::path();
}

}  // namespace pelta::db
