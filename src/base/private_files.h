// Owner-only files and folders: the history, its side files, the log and the
// backups hold everything the user copied, so no other local user may read
// them, whatever the process umask.
#pragma once

#include <sys/types.h>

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

// Which file a name led to: its device and inode.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Creates `name` in the folder open as `dir_fd` (AT_FDCWD: `name` is a
// path) empty with mode 0600 when it does not exist; an existing file
// owned by the user loses its group and other bits (a read-only file stays
// read-only). Fails when the file cannot be created, and when `name` is a
// symbolic link or not a regular file (nothing is written through it).
// Returns the file found under the folder's descriptor.
Result<FileId> prepare_private_file_at(int dir_fd, const std::filesystem::path& name);

// prepare_private_file_at for a path.
Status prepare_private_file(const std::filesystem::path& path);

// Removes the group and other bits of the regular file `name` in the folder
// open as `dir_fd` (AT_FDCWD: `name` is a path) when the user owns it; does
// nothing for a missing file or a symbolic link. Never fails.
void restrict_to_owner_at(int dir_fd, const std::filesystem::path& name);

// restrict_to_owner_at for a path.
void restrict_to_owner(const std::filesystem::path& path);

}  // namespace pelta
