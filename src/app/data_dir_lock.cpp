// The shared/exclusive flock on the data folder.
#include "app/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace pelta::app {

// Both factories get a descriptor on the folder, share by duplicating an open one and take by
// opening the path, and pass it to lock, which puts a non-blocking flock on it. The object owns
// that descriptor, and a negative fd_ means it holds nothing.
DataDirLock::DataDirLock(DataDirLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
  // The descriptor held here moves into other and stays open until other is destroyed.
  std::swap(fd_, other.fd_);
  return *this;
}

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<DataDirLock> DataDirLock::share(const DataDir& dir) {
  // An flock belongs to the open file description, which a duplicate shares with dir.fd, so the
  // lock lasts until both are closed.
  const int fd = ::fcntl(dir.fd.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    return MakeError("cannot lock " + dir.path.string() + ": " +
                     std::error_code(errno, std::generic_category()).message());
  }
  return lock(fd, dir.path, LOCK_SH);
}

Result<DataDirLock> DataDirLock::take(const std::filesystem::path& dir) {
  // O_NOFOLLOW: a link in place of the folder is never locked (or removed)
  // in the name of the folder it points to.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the message may change errno.
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) {
      return MakeError(dir.string() +
                       " is not a folder (a link or a file); Pelta leaves it alone.");
    }
    return MakeError("cannot open " + dir.string() + ": " +
                     std::error_code(error, std::generic_category()).message());
  }
  return lock(fd, dir, LOCK_EX);
}

Result<DataDirLock> DataDirLock::lock(int fd, const std::filesystem::path& dir, int operation) {
  // Owns fd before flock is tried, so the error returns close it too.
  DataDirLock held(fd);
  if (::flock(fd, operation | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) return MakeError(kDataDirInUseMessage);
    return MakeError("cannot lock " + dir.string() + ": " +
                     std::error_code(error, std::generic_category()).message());
  }
  return held;
}

}  // namespace pelta::app
