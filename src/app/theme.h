// The colour theme of the webview windows: mapping the setting `theme` to
// the window theme and the background colour shown before a page paints,
// and applying it to every open window.
//
// Threading: callable from any thread; the Shell port carries the window
// operations to the UI thread.
#pragma once

#include <string_view>

#include "db/settings.h"
#include "platform/shell.h"

namespace pelta::app {

inline constexpr std::string_view kLightBackgroundColour = "#f6f4f0";
inline constexpr std::string_view kDarkBackgroundColour = "#1a1a1a";

// "light" → light, "dark" → dark, "system" → follow the desktop.
platform::Theme window_theme(db::Theme theme);

// The background of a window before its page paints: light only for the
// "light" setting; "system" gets the dark colour whatever the desktop uses.
std::string_view background_colour(db::Theme theme);

// Sets the window theme of every open webview window ("popup", and
// "settings" while it exists). Failures are ignored.
void apply_theme(platform::Shell& shell, db::Theme theme);

}  // namespace pelta::app
