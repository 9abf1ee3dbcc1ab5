// Names of the application behind a window: the full process image path,
// the executable name used for exclusions and lists, and the short name
// reported as a paste's target application.
//
// Threading: pure or read-only queries of the Desktop port; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace pelta::capture {

// The full image path of the process that owns `window`, or nothing (no
// window, process id 0, or the path cannot be read).
std::optional<std::string> window_process_path(platform::Desktop& desktop,
                                               platform::WindowId window);

// The text after the last "\" or "/", White_Space trimmed at both ends,
// fully lower-cased: "C:\Program Files\KeePass\KeePass.exe" → "keepass.exe".
std::string exe_name_from_path(std::string_view path);

// True when the excluded-apps entry `excluded` names the executable `exe`
// (both as exe_name_from_path gives them). A Windows name ("keepass.exe")
// must match exactly; a Linux executable has no ".exe", so "keepassxc"
// matches both "keepassxc" and the Windows-style entry "keepassxc.exe".
bool excluded_app_matches(std::string_view excluded, std::string_view exe);

// exe_name_from_path of the window's process with a final ".exe" removed
// ("NotePad.EXE" → "notepad"), or nothing when the path is unknown.
std::optional<std::string> window_app_name(platform::Desktop& desktop, platform::WindowId window);

}  // namespace pelta::capture
