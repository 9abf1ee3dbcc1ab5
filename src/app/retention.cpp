// The detached "retention" thread.
#include "app/retention.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/thread_name.h"
#include "db/erase_traces.h"
#include "platform/clock.h"
#include "state/events.h"
#include "state/settings_store.h"

namespace pelta::app {

// Keeps the history within its limits from a detached thread that sleeps, runs a pass and repeats.
// Under db_mutex a pass prunes, settles an owed index merge, vacuums and deletes migration backups
// older than the grace period; the windows are told only if rows went.
void sweep_migration_backups(const std::filesystem::path& db_path, std::int64_t now_ms) {
  const std::int64_t grace_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(db::kMigrationBackupGraceHours).count();
  db::remove_migration_backups(db_path, now_ms - grace_ms);
}

std::int64_t run_retention_pass(AppContext& ctx) {
  std::int64_t removed = 0;
  {
    std::lock_guard db_lock(ctx.state.db_mutex);
    const std::int64_t now_ms = ctx.platform.clock.now_unix_ms();
    auto pruned = db::prune_history(*ctx.state.db, retention_limits(ctx.state), now_ms);
    const bool merged = pruned.ok() && *pruned > 0;
    // Items a capture's prune removed by the limits are merged out here.
    if (ctx.state.index_merge_owed.exchange(false) && !merged) {
      if (auto erased = db::erase_deleted_text(*ctx.state.db); erased.ok()) {
        db::truncate_wal(*ctx.state.db);
      } else {
        ctx.state.index_merge_owed = true;
        log_line("couldn't merge the search indexes after a prune: " + erased.message());
      }
    }
    db::run_incremental_vacuum(*ctx.state.db);
    sweep_migration_backups(ctx.state.db_path, now_ms);
    // Checked this late so that a failed prune doesn't keep the vacuum and the backup sweep from
    // running.
    if (!pruned.ok()) return 0;
    removed = *pruned;
  }
  // Emitted after the block above has released db_mutex.
  if (removed > 0) emit(ctx.platform.shell, kHistoryChanged);
  return removed;
}

bool start_retention_thread(AppContext& ctx) {
  try {
    // The thread keeps a reference, so ctx must live as long as the process.
    std::thread([&ctx] {
      base::name_this_thread("retention");
      for (;;) {
        ctx.platform.clock.sleep_for(kRetentionInterval);
        run_retention_pass(ctx);
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace pelta::app
