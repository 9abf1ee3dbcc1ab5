// The commands of the shortcut kept in the desktop's own settings (GNOME's
// custom keyboard shortcut running "pelta --show-popup"): its state for
// the settings window, and adding or removing it when the user presses
// the button. Nothing is written otherwise.
//
// Threading: any thread (the port is thread-safe).
#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "state/context.h"

namespace pelta::app {

// {"available","installed","binding","reason"} of the platform's desktop
// shortcut, or null where the platform has none.
nlohmann::ordered_json desktop_shortcut_json(AppContext& ctx);

// Adds ours with the `hotkey` setting as its trigger, then registers the
// hotkey again so its error clears, emits "status-changed" and answers as
// desktop_shortcut_json. Errors: the setting's parse error, the desktop's
// reason, or "This desktop has no shortcut settings Pelta can use."
Result<nlohmann::ordered_json> add_desktop_shortcut(AppContext& ctx);

// Removes ours; the hotkey's error comes back; as add_desktop_shortcut.
Result<nlohmann::ordered_json> remove_desktop_shortcut(AppContext& ctx);

}  // namespace pelta::app
