// save_settings: the one way any part of the program changes a setting.
#pragma once

#include "base/result.h"
#include "db/prune.h"
#include "db/settings.h"
#include "state/app_state.h"

namespace pelta::app {

// Normalises `next`, writes it to the settings row under the db lock, then
// sets `recording` and replaces the in-memory record under the exclusive
// settings lock (never holding both locks). On failure returns
// "couldn't save settings: …" and leaves memory and `recording` unchanged.
// Emits no event; callers do.
Result<db::Settings> save_settings(AppState& state, db::Settings next);

// The three retention limits of the current settings, read under the shared
// settings lock (callers may hold the db lock: db before settings).
db::RetentionLimits retention_limits(const AppState& state);

}  // namespace pelta::app
