// The detached "updates" thread.
#include "updates/update_thread.h"

#include <system_error>
#include <thread>

#include "base/thread_name.h"
#include "platform/clock.h"
#include "updates/update_state.h"

namespace pelta::updates {

// A detached thread loops over sleep and check, reading the setting afresh each turn, so a change
// to it counts from the next turn without a restart.
bool run_scheduled_check(app::AppContext& ctx) {
  if (!ctx.state.settings_snapshot().check_updates) return false;
  check_for_updates_now(ctx);
  return true;
}

bool start_update_thread(app::AppContext& ctx) {
  try {
    // The loop has no exit and nothing joins the thread, so `ctx`, captured by reference, must
    // outlive it.
    std::thread([&ctx] {
      base::name_this_thread("updates");
      ctx.platform.clock.sleep_for(kFirstCheckDelay);
      for (;;) {
        run_scheduled_check(ctx);
        ctx.platform.clock.sleep_for(kCheckInterval);
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace pelta::updates
