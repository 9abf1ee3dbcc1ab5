// The settings window: created on demand, brought forward when it already
// exists, and the "open_settings" command.
//
// Threading: callable from any thread; the Shell port carries the window
// operations to the UI thread. At most one settings window exists, because
// a second request only brings the first forward.
#pragma once

#include "base/result.h"
#include "state/context.h"

namespace pelta::app {

// Restores, shows and focuses an existing settings window; otherwise
// creates it with the theme of the current settings and shows it. A window
// that cannot be created is logged as "settings window failed: …".
void open_settings_window(AppContext& ctx);

// Command "open_settings": hides the popup, then open_settings_window.
Status open_settings(AppContext& ctx);

}  // namespace pelta::app
