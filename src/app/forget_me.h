// Removing what Pelta keeps for its user: the data folder (history,
// settings, log, backups) and the launch-at-sign-in entry. The paths come
// from the XDG variables and HOME only, never from an argument.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"

namespace pelta::app {

// What forget-me removes for the current user.
struct UserTraces {
  std::filesystem::path data_dir;         // $XDG_DATA_HOME/com.pelta.app
  std::filesystem::path autostart_entry;  // $XDG_CONFIG_HOME/autostart/com.pelta.app.desktop
};

// The paths of the current environment. Fails without a home folder.
Result<UserTraces> user_traces();

// The paths of `traces` that exist (a link counts, whatever it points to).
std::vector<std::filesystem::path> existing_traces(const UserTraces& traces);

// Removes the data folder and the autostart entry; returns what it removed
// (nothing when neither existed). Refuses, removing nothing, while a
// process holds the data folder (kDataDirInUseMessage) or when the data
// folder is a link. A link inside the folder is removed, never followed.
Result<std::vector<std::filesystem::path>> forget_user(const UserTraces& traces);

}  // namespace pelta::app
