// The updater's own files inside an installation, beside the marker: the
// lock that lets one install at a time touch the installation, and the
// record of the highest version ever installed into it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelta::updates {

// Relative to the installation prefix.
inline constexpr std::string_view kLockPath = "share/pelta/update.lock";
inline constexpr std::string_view kInstalledVersionPath = "share/pelta/installed-version";

// An exclusive flock on the installation's lock file, released when the
// object goes (or the process ends or execs: the descriptor is close-on-exec).
class InstallLock {
 public:
  // Fails at once, without waiting, when another process or object holds it.
  static Result<InstallLock> acquire(const std::filesystem::path& root);

  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&&) = delete;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  ~InstallLock();

 private:
  explicit InstallLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The highest version installed by an update, or none (never updated, or
// the record is unreadable: the caller treats text that is no version as
// a floor nothing passes).
std::optional<std::string> read_installed_version(const std::filesystem::path& root);

// Raises the record to `version` unless it already holds a higher one.
// Written to a temporary file, flushed and renamed over the old record.
Status record_installed_version(const std::filesystem::path& root, const std::string& version);

// Writes `bytes` to `path` through a temporary file beside it that is
// flushed and renamed into place, so a reader finds the old content or the
// new, whole.
Status replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

// The process's file-mode creation mask, read without changing it.
unsigned current_umask();

}  // namespace pelta::updates
