// Resolution of the data folder: $XDG_DATA_HOME/com.pelta.app, by default
// ~/.local/share/com.pelta.app, or the folder given with --data-dir.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"
#include "base/unique_fd.h"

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

// The data folder opened once: every check, and every file of the history
// opened through it, goes through this descriptor, so a folder swapped in
// under the same path later is never used. `path` is for messages and for
// SQLite, which opens by path (open_database_in checks it reached the same
// file).
struct DataDir {
  UniqueFd fd;
  std::filesystem::path path;
};

// Opens `dir` (a symbolic link in its place is refused) and refuses a data
// folder that another user could read or change: one that belongs to
// another user or that others may write to; a folder above it that belongs
// to another user (but root) or that everyone may write to without the
// sticky bit (they could move the data folder away and put theirs in its
// place); a history file (`pelta.db`, its side files, `pelta.log`) that
// belongs to another user, is a symbolic link or is not a regular file.
// The error is one sentence that names the path and the problem. Call
// after create_data_dir, which tightens the folder when it is the user's
// own.
Result<DataDir> open_data_dir(const std::filesystem::path& dir);

}  // namespace pelta::app
