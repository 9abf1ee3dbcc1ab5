// The detached thread "updates": a first check a minute after start, then
// one a day, each only while the setting checkUpdates allows it.
#pragma once

#include <chrono>

#include "state/context.h"

namespace pelta::updates {

inline constexpr std::chrono::milliseconds kFirstCheckDelay = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds kCheckInterval = std::chrono::hours(24);

// One turn of the loop: checks when the setting allows it. Returns true iff
// it checked.
bool run_scheduled_check(app::AppContext& ctx);

// Starts the thread, which sleeps through the Clock port. Returns false
// when the thread cannot be created.
bool start_update_thread(app::AppContext& ctx);

}  // namespace pelta::updates
