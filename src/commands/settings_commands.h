// The commands that read and change the settings record as a whole.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "commands/dispatcher.h"
#include "db/settings.h"
#include "state/context.h"

namespace pelta::commands {

// The refusal of a launch-at-sign-in change in a process without the
// desktop (pelta-cli), which cannot see or change the sign-in entry.
inline constexpr std::string_view kLaunchAtSignInNeedsDesktop =
    "Launch at sign-in can only be changed in the Pelta app.";

// The settings record in its stored JSON form (keys in record order).
nlohmann::ordered_json settings_json(const db::Settings& settings);

// Saves `requested` except recording, consent and the hotkey; switches
// launch at sign-in when it changed (refused without the desktop; on refusal the rest is saved with
// the old value and the refusal returned, with no event); re-places the popup when the preview
// switch changed, applies a changed theme, prunes to the new limits, then emits "history-changed"
// (when rows went) and "settings-changed".
Result<db::Settings> update_settings(app::AppContext& ctx, db::Settings requested);

void add_settings_commands(Dispatcher& dispatcher);

}  // namespace pelta::commands
