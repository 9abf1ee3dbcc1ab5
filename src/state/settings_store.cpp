// Saving the settings record: database row first, then memory.
#include "state/settings_store.h"

#include <mutex>

namespace pelta::app {

// Persists a settings record, publishes it to the running program and reads the retention limits
// back from it; the record handed back is the normalised one, which may differ from the argument.
Result<db::Settings> save_settings(AppState& state, db::Settings next) {
  next = db::normalize_settings(std::move(next));
  {
    std::lock_guard db_lock(state.db_mutex);
    if (auto stored = db::store_settings(*state.db, next); !stored.ok()) {
      return MakeError("couldn't save settings: " + stored.message());
    }
  }
  // The db lock ended with its block, so settings readers never wait here for the disk.
  std::unique_lock settings_lock(state.settings_mutex);
  state.recording.store(next.recording_enabled && next.consent_given);
  state.settings = next;
  return next;
}

db::RetentionLimits retention_limits(const AppState& state) {
  std::shared_lock lock(state.settings_mutex);
  return db::RetentionLimits{state.settings.max_entries, state.settings.retention_days,
                             state.settings.max_images};
}

}  // namespace pelta::app
