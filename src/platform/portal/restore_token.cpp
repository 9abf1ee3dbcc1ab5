// The restore token file: read, atomic replace, removal.
#include "platform/portal/restore_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pelta::platform::portal {
namespace {

// A token is a short opaque string; a bigger file is not one of ours.
constexpr std::size_t kMaxTokenBytes = 4096;

}  // namespace

RestoreTokenFile::RestoreTokenFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<std::string> RestoreTokenFile::load() const {
  // Without a folder the stream is never opened, since a bare file name would be looked up in the
  // current directory.
  if (folder_.empty()) return std::nullopt;
  std::ifstream in(folder_ / kRestoreTokenFileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::string token;
  // Asks for one byte more than the limit to tell a full-size token from an oversized file: 4096
  // bytes are returned whole, while a longer file fills all 4097 and is rejected below.
  token.resize(kMaxTokenBytes + 1);
  in.read(token.data(), static_cast<std::streamsize>(token.size()));
  token.resize(static_cast<std::size_t>(in.gcount()));
  if (token.empty() || token.size() > kMaxTokenBytes) return std::nullopt;
  return token;
}

Status RestoreTokenFile::store(const std::string& token) const {
  if (folder_.empty()) return {};
  const std::filesystem::path target = folder_ / kRestoreTokenFileName;
  const std::filesystem::path temporary = folder_ / (std::string(kRestoreTokenFileName) + ".new");
  ::unlink(temporary.c_str());
  // O_EXCL refuses a name that still exists, hence the unlink before it; the 0600 mode takes
  // effect only when the call creates the file.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return MakeError("cannot write " + temporary.string() + ": " + std::strerror(errno));
  }
  const bool written =
      ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size()) &&
      ::fsync(fd) == 0;
  // Saved before close(), which may overwrite errno.
  const int write_errno = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    // With `written` true it was the rename that failed, so errno is still its own.
    const int error = written ? errno : write_errno;
    ::unlink(temporary.c_str());
    return MakeError("cannot write " + target.string() + ": " + std::strerror(error));
  }
  return {};
}

void RestoreTokenFile::clear() const {
  if (folder_.empty()) return;
  ::unlink((folder_ / kRestoreTokenFileName).c_str());
}

}  // namespace pelta::platform::portal
