// Data folder resolution from the XDG base-directory variables, and the
// checks of the folder, its parents and its files through one descriptor.
#include "app/data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "base/private_files.h"
#include "base/version.h"
#include "base/xdg_dirs.h"

namespace pelta::app {
namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

Error refuse(const std::filesystem::path& path, const std::string& problem,
             const char* advice = "Use a folder of your own") {
  return MakeError("Pelta won't keep its history in " + path.string() + ": " + problem + ". " +
                   advice + ".");
}

// The path of the folder open as `fd`, for messages ("" when unknown).
std::filesystem::path folder_path(int fd) {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored);
}

// Walks from the data folder up to the root through "..", so the folders
// checked are the ones that really hold it, whatever links its path went
// through. Another user (root aside) owning one, or everyone being able to
// write to one without the sticky bit, could rename the data folder away
// and put their own in its place. Group write is allowed above the data
// folder: with per-user groups and umask 002 (a common default) the user's
// own folders are group-writable, the group being the user alone.
Status check_parents(int dir_fd, const std::filesystem::path& dir) {
  struct stat child {};
  if (::fstat(dir_fd, &child) != 0) return MakeError("cannot use " + dir.string());
  UniqueFd current(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  while (current.valid()) {
    UniqueFd parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!parent.valid() || ::fstat(parent.get(), &info) != 0) {
      return MakeError("cannot use " + dir.string() + ": cannot check the folders above it");
    }
    if (info.st_dev == child.st_dev && info.st_ino == child.st_ino) return {};  // the root
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
      return refuse(folder_path(parent.get()),
                    "a folder above the data folder belongs to another user, who could put "
                    "their own in its place");
    }
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
      return refuse(folder_path(parent.get()),
                    "other users can write to a folder above the data folder and could put "
                    "their own in its place");
    }
    child = info;
    current = std::move(parent);
  }
  return MakeError("cannot use " + dir.string());
}

}  // namespace

Result<std::filesystem::path> resolve_data_dir(
    const std::optional<std::filesystem::path>& override_dir) {
  if (override_dir) return std::filesystem::absolute(*override_dir);
  const auto data_home = xdg_data_home();
  if (!data_home) return MakeError("no home folder to keep the history in");
  return *data_home / kAppIdentifier;
}

Status create_data_dir(const std::filesystem::path& dir) { return create_private_dir(dir); }

Result<DataDir> open_data_dir(const std::filesystem::path& dir) {
  DataDir opened{UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                 dir};
  if (!opened.fd.valid()) {
    if (errno == ELOOP || errno == ENOTDIR) {
      return refuse(dir, "it is a symbolic link or not a folder",
                    "Give the folder itself with --data-dir");
    }
    return MakeError("cannot use " + dir.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(opened.fd.get(), &info) != 0) return MakeError("cannot use " + dir.string());
  if (info.st_uid != ::geteuid()) {
    return refuse(dir, "the folder belongs to another user, who could read the history");
  }
  if ((info.st_mode & kWritableByOthers) != 0) {
    return refuse(dir, "other users can write to the folder");
  }
  PELTA_RETURN_IF_ERROR(check_parents(opened.fd.get(), dir));
  // The side files too: a write-ahead log of another user holds the
  // newest items.
  for (const char* name : {kDatabaseFileName, "pelta.db-wal", "pelta.db-shm", kLogFileName}) {
    const std::filesystem::path file = dir / name;
    if (::fstatat(opened.fd.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      return refuse(file, "the file is a symbolic link, through which Pelta would write elsewhere",
                    "Remove the link");
    }
    if (!S_ISREG(info.st_mode)) {
      return refuse(file, "it is not a regular file", "Remove it");
    }
    if (info.st_uid != ::geteuid()) {
      return refuse(file, "the file belongs to another user, who could read the history");
    }
  }
  return opened;
}

}  // namespace pelta::app
