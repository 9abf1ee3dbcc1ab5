// The detached "retention" thread.
#include "app/retention.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "base/thread_name.h"
#include "db/prune.h"
#include "platform/clock.h"
#include "state/events.h"
#include "state/settings_store.h"

namespace pelta::app {

std::int64_t run_retention_pass(AppContext& ctx) {
  std::int64_t removed = 0;
  {
    std::lock_guard db_lock(ctx.state.db_mutex);
    auto pruned = db::prune_history(*ctx.state.db, retention_limits(ctx.state),
                                    ctx.platform.clock.now_unix_ms());
    db::run_incremental_vacuum(*ctx.state.db);
    if (!pruned.ok()) return 0;
    removed = *pruned;
    // Removed items may be expired secrets; keep no copy in the log.
    if (removed > 0) db::truncate_wal(*ctx.state.db);
  }
  if (removed > 0) emit(ctx.platform.shell, kHistoryChanged);
  return removed;
}

bool start_retention_thread(AppContext& ctx) {
  try {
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
