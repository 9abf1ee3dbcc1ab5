// run_expiry_pass: delete what is due, find the next expiry.
#include "capture/secret_expiry.h"

#include <algorithm>
#include <mutex>

#include "base/log.h"
#include "db/prune.h"
#include "platform/clock.h"
#include "state/events.h"

namespace pelta::capture {

std::optional<std::chrono::milliseconds> run_expiry_pass(app::AppContext& ctx) {
  std::int64_t removed = 0;
  std::optional<std::int64_t> next;
  std::int64_t now_ms = 0;
  {
    std::lock_guard db_lock(ctx.state.db_mutex);
    db::Database& database = *ctx.state.db;
    // The clock is read once the lock is held, so time spent waiting for it cannot make the value
    // stale. The same value serves the deletion and the delay below.
    now_ms = ctx.platform.clock.now_unix_ms();
    auto expired = db::delete_expired(database, now_ms);
    if (!expired.ok()) {
      log_line("secret expiry failed: " + expired.message());
      return std::nullopt;
    }
    removed = *expired;
    auto due = db::next_expiry(database);
    // A failure here only leaves `next` empty: the rows already removed are still announced below.
    if (!due.ok()) log_line("secret expiry failed: " + due.message());
    if (due.ok()) next = *due;
  }
  if (removed > 0) app::emit(ctx.platform.shell, app::kHistoryChanged);
  if (!next) return std::nullopt;
  // With `now_ms` 1,000, an item due at 61,000 gives 60,000 ms; one due at 900 would give -100,
  // raised to 1.
  return std::chrono::milliseconds(std::max<std::int64_t>(*next - now_ms, 1));
}

}  // namespace pelta::capture
