// The hourly retention run: prune the history to the current limits,
// return free pages to the file system, delete the backups made before a
// migration once their grace period is over, and tell the windows when
// rows were removed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "state/context.h"

namespace pelta::app {

inline constexpr std::chrono::milliseconds kRetentionInterval = std::chrono::hours(1);

// Deletes the backups made before a migration that are older than
// db::kMigrationBackupGraceHours at `now_ms`. Start-up and every pass run it.
void sweep_migration_backups(const std::filesystem::path& db_path, std::int64_t now_ms);

// One pass. Errors are dropped: the next pass tries again. Returns the
// number of rows removed (0 on error).
std::int64_t run_retention_pass(AppContext& ctx);

// Starts the detached thread "retention" that sleeps kRetentionInterval
// through the Clock port and runs one pass, for the life of the process.
// Returns false when the thread cannot be created.
bool start_retention_thread(AppContext& ctx);

}  // namespace pelta::app
