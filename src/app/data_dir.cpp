// Data folder resolution from the XDG base-directory variables.
#include "app/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/private_files.h"
#include "base/version.h"
#include "base/xdg_dirs.h"

namespace pelta::app {
Result<std::filesystem::path> resolve_data_dir(
    const std::optional<std::filesystem::path>& override_dir) {
  if (override_dir) return std::filesystem::absolute(*override_dir);
  const auto data_home = xdg_data_home();
  if (!data_home) return MakeError("no home folder to keep the history in");
  return *data_home / kAppIdentifier;
}

Status create_data_dir(const std::filesystem::path& dir) { return create_private_dir(dir); }

Status check_data_dir_is_private(const std::filesystem::path& dir) {
  const auto refuse = [](const std::filesystem::path& path, const char* problem) {
    return MakeError("Pelta won't keep its history in " + path.string() + ": " + problem +
                     ". Use a folder of your own.");
  };
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return MakeError("cannot use " + dir.string());
  if (info.st_uid != ::geteuid()) {
    return refuse(dir, "the folder belongs to another user, who could read the history");
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return refuse(dir, "other users can write to the folder");
  }
  // The side files too: a write-ahead log of another user holds the
  // newest items.
  for (const char* name : {kDatabaseFileName, "pelta.db-wal", "pelta.db-shm", kLogFileName}) {
    const std::filesystem::path file = dir / name;
    if (::stat(file.c_str(), &info) != 0) continue;
    if (info.st_uid != ::geteuid()) {
      return refuse(file, "the file belongs to another user, who could read the history");
    }
  }
  return {};
}

}  // namespace pelta::app
