// Removing what Pelta keeps for its user: the data folder (history,
// settings, log, backups), the launch-at-sign-in entry and what it wrote
// into the desktop's own settings (a keyboard shortcut). The paths come
// from the XDG variables and HOME only, never from an argument.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace pelta::app {

// Something of Pelta's in the desktop's own settings, e.g. the keyboard
// shortcut it added to GNOME's. Without that desktop (no settings schema,
// no service) it is simply not there.
struct DesktopTrace {
  std::string name;                     // as listed to the user
  std::function<Result<bool>()> there;  // ours is there; an error if the desktop can't say
  std::function<Status()> remove;       // removes ours; succeeds when nothing is there
};

// What forget-me removes for the current user.
struct UserTraces {
  std::filesystem::path data_dir;         // $XDG_DATA_HOME/com.pelta.app
  std::filesystem::path autostart_entry;  // $XDG_CONFIG_HOME/autostart/com.pelta.app.desktop
  std::vector<DesktopTrace> desktop;
};

// The paths of the current environment. Fails without a home folder.
Result<UserTraces> user_traces(std::vector<DesktopTrace> desktop = {});

// What of `traces` exists, as listed to the user: the paths (a link counts,
// whatever it points to) and the names of the desktop traces that are there
// or whose desktop cannot say.
std::vector<std::string> existing_traces(const UserTraces& traces);

// What forget_user removed, as listed to the user, and each desktop trace
// it could not remove ("couldn't remove NAME: why").
struct ForgetReport {
  std::vector<std::string> removed;
  std::vector<std::string> failures;
};

// Removes the data folder, the desktop traces and the autostart entry;
// reports what it removed (nothing when none existed). Refuses, removing
// nothing, while a process holds the data folder (kDataDirInUseMessage) or
// when the data folder is a link; a file it cannot remove stops it there
// with the error. A desktop that refuses is reported and the rest goes on.
// A link inside the folder is removed, never followed.
Result<ForgetReport> forget_user(const UserTraces& traces);

}  // namespace pelta::app
