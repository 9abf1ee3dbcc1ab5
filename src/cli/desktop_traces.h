// What forget-me looks for in the desktop's own settings, in the builds
// that have the desktop ports.
#pragma once

#include <vector>

#include "app/forget_me.h"

namespace pelta::cli {

// GNOME's custom keyboard shortcut and KDE's kglobalaccel action, written
// by the same code that adds them; none in a build without the desktop.
std::vector<app::DesktopTrace> desktop_traces();

}  // namespace pelta::cli
