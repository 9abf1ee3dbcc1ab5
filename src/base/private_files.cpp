// Owner-only creation and tightening of folders and files with open(2),
// mkdir(2) and chmod(2), so the mode never depends on the umask.
#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace pelta {
namespace {

constexpr mode_t kOwnerBits = S_IRWXU;
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kDirMode = S_IRWXU;

std::string errno_text() { return std::strerror(errno); }

}  // namespace

Status create_private_dir(const std::filesystem::path& dir) {
  // Missing parents are made owner-only too (as the XDG base-directory
  // rules ask), so no other user can move the data folder away and put
  // their own in its place, whatever the umask.
  std::filesystem::path parent;
  for (const auto& part : dir.parent_path()) {
    parent /= part;
    if (::mkdir(parent.c_str(), kDirMode) == 0) {
      if (::chmod(parent.c_str(), kDirMode) != 0) {
        return MakeError("cannot make " + parent.string() + " private: " + errno_text());
      }
    } else if (errno != EEXIST) {
      return MakeError("cannot create " + dir.string() + ": " + errno_text());
    }
  }
  if (::mkdir(dir.c_str(), kDirMode) != 0 && errno != EEXIST) {
    return MakeError("cannot create " + dir.string() + ": " + errno_text());
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) {
    return MakeError("cannot create " + dir.string() + ": " + errno_text());
  }
  if (!S_ISDIR(info.st_mode)) return MakeError("cannot create " + dir.string() + ": not a folder");
  // mkdir applies the umask; set the mode explicitly, for an existing
  // folder too when it is the user's own.
  if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != kDirMode) {
    if (::chmod(dir.c_str(), kDirMode) != 0) {
      return MakeError("cannot make " + dir.string() + " private: " + errno_text());
    }
  }
  return {};
}

Status prepare_private_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd >= 0) {
    const bool ok = ::fchmod(fd, kFileMode) == 0;  // the umask may have cleared bits
    ::close(fd);
    if (!ok) return MakeError("cannot make " + path.string() + " private: " + errno_text());
    return {};
  }
  if (errno != EEXIST) return MakeError("cannot create " + path.string() + ": " + errno_text());
  restrict_to_owner(path);
  return {};
}

void restrict_to_owner(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (info.st_uid != ::geteuid() || (info.st_mode & ~S_IFMT & ~kOwnerBits) == 0) return;
  static_cast<void>(::chmod(path.c_str(), info.st_mode & kOwnerBits));
}

}  // namespace pelta
