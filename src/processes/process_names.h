// Names of the application behind a window, from what the Desktop port
// reported of it: the full process image path, the executable name used
// for exclusions and lists, and the short name reported as a paste's
// target application.
//
// Threading: pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace pelta::capture {

// What names the application behind a window: the image path of its
// process and, for an app in a sandbox (Flatpak), its application id.
struct AppIdentity {
  std::optional<std::string> path;
  std::optional<std::string> app_id;
  bool known() const { return path.has_value() || app_id.has_value(); }
  // The source recorded with a copy: the image path, else the app id.
  std::optional<std::string> source() const { return path ? path : app_id; }
};

// The identity of the process behind a window (nothing known for process
// id 0).
AppIdentity window_identity(const platform::WindowFacts& window);

// The name an application goes by in the excluded-apps list and the
// running-apps list: its application id lower-cased when it has one, else
// exe_name_from_path of its image path; "" when neither is known.
std::string app_list_name(const AppIdentity& app);

// True when an entry of `excluded` names the application: its executable
// (excluded_app_matches) or its application id, both without regard to case
// ("org.keepassxc.KeePassXC" excludes the Flatpak app whatever its binary).
bool app_excluded(const std::vector<std::string>& excluded, const AppIdentity& app);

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
std::optional<std::string> window_app_name(const platform::WindowFacts& window);

}  // namespace pelta::capture
