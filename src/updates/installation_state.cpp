// The install lock, the installed-version record and the umask.
#include "updates/installation_state.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "updates/semantic_version.h"

namespace pelta::updates {
namespace {

// The record holds one version line; anything longer is not one.
constexpr std::size_t kMaxRecordBytes = 128;

// A single write may take only part of the bytes, so each pass drops what was accepted and sends
// the rest. A return of zero counts as failure too, otherwise the loop could spin without
// progress.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace

// The lock belongs to the open file, not to the process, so a second acquire in this same process
// opens the file anew and is refused as well.
Result<InstallLock> InstallLock::acquire(const std::filesystem::path& root) {
  const auto path = root / kLockPath;
  // O_NOFOLLOW makes the open fail if the lock path itself is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return MakeError("couldn't open the install lock " + path.string());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return MakeError("another update of this installation is running");
  }
  return InstallLock(fd);
}

// The source is left with -1. If it kept the descriptor, its destructor would close it and release
// the lock while the new object still counts on it.
InstallLock::InstallLock(InstallLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstallLock::~InstallLock() {
  if (fd_ >= 0) ::close(fd_);
}

// A missing file gives none, but an empty file gives empty text. That text parses as no version,
// so is_offered then refuses every release.
std::optional<std::string> read_installed_version(const std::filesystem::path& root) {
  std::ifstream in(root / kInstalledVersionPath, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxRecordBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short file ends the read early, so gcount tells how much of the buffer is real; the rest is
  // still NUL padding.
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

Status record_installed_version(const std::filesystem::path& root, const std::string& version) {
  const auto wanted = parse_semantic_version(version);
  if (!wanted) return MakeError("not a version to record: " + version);
  if (const auto previous = read_installed_version(root)) {
    const auto old = parse_semantic_version(*previous);
    // An equal or higher record is left alone and counts as success: with "1.4.0" recorded,
    // "1.3.9" writes nothing. A record that doesn't parse is replaced.
    if (old && compare(*old, *wanted) != std::strong_ordering::less) return {};
  }
  return replace_file(root / kInstalledVersionPath, version + "\n", 0644);
}

Status replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  auto temporary = path;
  // The suffix is appended to the whole name, as in "installed-version.new". The file stays in the
  // same folder, which lets rename swap it in within one file system.
  temporary += ".new";
  ::unlink(temporary.c_str());
  // O_EXCL insists on a fresh file, which is why a leftover from an interrupted run is unlinked
  // first. The umask still applies to the mode given here.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) return MakeError("couldn't write " + temporary.string());
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  // The order matters: close runs whatever happened before, and rename is reached only after a
  // full write, a flush and a clean close. On failure the old file at the path is untouched.
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return MakeError("couldn't write " + path.string());
  }
  // Flushing the folder makes the rename itself last through a power cut. The new content is
  // already in place, so a failure here is not reported.
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

unsigned current_umask() {
  // /proc/self/status has a "Umask:" line (octal); reading it leaves the
  // mask alone, unlike umask(2), which other threads could observe.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The six characters of "Umask:" are cut off and stoul skips the white space after them:
    // "0022" read in base 8 gives 18.
    if (line.starts_with("Umask:"))
      return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
  }
  // Without that line the mask can only be learned by setting one, so it is put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace pelta::updates
