// Owner-only files and folders: the history, its side files, the log and the
// backups hold everything the user copied, so no other local user may read
// them, whatever the process umask.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace pelta {

inline constexpr std::filesystem::perms kPrivateDirPerms = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFilePerms =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates `dir` with its missing parents (each made 0700) and makes the
// folder itself 0700.
// An existing folder is tightened to 0700 only when the user owns it (a
// shared folder given with --data-dir is left as it is).
Status create_private_dir(const std::filesystem::path& dir);

// Creates `path` empty with mode 0600 when it does not exist; an existing
// file owned by the user loses its group and other bits (a read-only file
// stays read-only). Fails only when the file cannot be created.
Status prepare_private_file(const std::filesystem::path& path);

// Removes the group and other bits of an existing file the user owns; does
// nothing for a missing file. Never fails.
void restrict_to_owner(const std::filesystem::path& path);

}  // namespace pelta
