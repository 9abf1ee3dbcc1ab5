// The commands that read and change the settings record as a whole.
#pragma once

#include <nlohmann/json.hpp>

#include "app/context.h"
#include "commands/dispatcher.h"
#include "db/settings.h"

namespace pelta::commands {

// The settings record in its stored JSON form (keys in record order).
nlohmann::ordered_json settings_json(const db::Settings& settings);

// Saves `requested` except recording, consent and the hotkey; switches
// launch at sign-in when it changed (on refusal the rest is saved with the
// old value and the refusal returned, with no event); re-places the popup
// when the preview switch changed, applies a changed theme, prunes to the
// new limits, then emits "history-changed" (when rows went) and
// "settings-changed".
Result<db::Settings> update_settings(app::AppContext& ctx, db::Settings requested);

void add_settings_commands(Dispatcher& dispatcher);

}  // namespace pelta::commands
