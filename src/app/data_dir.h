// Resolution of the data folder: $XDG_DATA_HOME/com.pelta.app, by default
// ~/.local/share/com.pelta.app, or the folder given with --data-dir.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace pelta::app {

inline constexpr const char* kDatabaseFileName = "pelta.db";
inline constexpr const char* kLogFileName = "pelta.log";

// Returns the data folder: `override_dir` when given, else the XDG location.
// Fails when neither $XDG_DATA_HOME (absolute) nor a home folder is known.
Result<std::filesystem::path> resolve_data_dir(
    const std::optional<std::filesystem::path>& override_dir);

// Creates the folder with all missing parents; the folder itself is made
// (or tightened to) 0700 when it is the user's.
Status create_data_dir(const std::filesystem::path& dir);

// Refuses a data folder that another user could read or change: one that
// belongs to another user or that others may write to, or a history file
// (`pelta.db` and its side files) that belongs to another user. The error
// is one sentence that names the path and the problem. Call after
// create_data_dir, which tightens the folder when it is the user's own.
Status check_data_dir_is_private(const std::filesystem::path& dir);

}  // namespace pelta::app
