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

Result<FileId> prepare_private_file_at(int dir_fd, const std::filesystem::path& name) {
  const int fd = ::openat(dir_fd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd >= 0) {
    struct stat info {};
    // The umask may have cleared bits.
    const bool ok = ::fchmod(fd, kFileMode) == 0 && ::fstat(fd, &info) == 0;
    const std::string error = ok ? std::string() : errno_text();
    ::close(fd);
    if (!ok) return MakeError("cannot make " + name.string() + " private: " + error);
    return FileId{info.st_dev, info.st_ino};
  }
  if (errno != EEXIST) return MakeError("cannot create " + name.string() + ": " + errno_text());
  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return MakeError("cannot create " + name.string() + ": " + errno_text());
  }
  if (S_ISLNK(info.st_mode)) return MakeError(name.string() + " is a symbolic link");
  if (!S_ISREG(info.st_mode)) return MakeError(name.string() + " is not a regular file");
  restrict_to_owner_at(dir_fd, name);
  return FileId{info.st_dev, info.st_ino};
}

Status prepare_private_file(const std::filesystem::path& path) {
  auto prepared = prepare_private_file_at(AT_FDCWD, path);
  if (!prepared.ok()) return prepared.error();
  return {};
}

void restrict_to_owner_at(int dir_fd, const std::filesystem::path& name) {
  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return;
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & ~S_IFMT & ~kOwnerBits) == 0) return;
  // AT_SYMLINK_NOFOLLOW: a link put in the file's place since is not
  // followed to another file.
  static_cast<void>(
      ::fchmodat(dir_fd, name.c_str(), info.st_mode & kOwnerBits, AT_SYMLINK_NOFOLLOW));
}

void restrict_to_owner(const std::filesystem::path& path) { restrict_to_owner_at(AT_FDCWD, path); }

}  // namespace pelta
