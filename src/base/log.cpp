// Log sink: a file descriptor opened with O_APPEND, one write(2) per line.
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "base/private_files.h"

namespace pelta {
namespace {

// Writes log lines to one process-wide descriptor, which is -1 while no log is open. open_log_at
// checks and installs that descriptor, and log_line, which log_timing also goes through, drops its
// message until this has happened. The mutex guards the descriptor and is held for a whole line,
// so neither another line nor a close can come in between.
std::mutex g_log_mutex;
int g_log_fd = -1;

std::int64_t unix_ms_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

bool open_log_at(int dir_fd, const std::filesystem::path& name) {
  struct stat info {};
  // The size must exceed the limit: a file of exactly 524,288 bytes is kept. A failed delete is
  // ignored, and appending then goes on in the old file.
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) > kLogTrimBytes) {
    ::unlinkat(dir_fd, name.c_str(), 0);
  }
  // O_NONBLOCK: a pipe in the log's place fails the check below instead of
  // blocking the start until someone reads it.
  const int fd =
      ::openat(dir_fd, name.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Judges the descriptor itself, so a swap of the name after the open cannot change the answer.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  restrict_to_owner_at(dir_fd, name);  // a log left by an older version may be 0644
  std::lock_guard lock(g_log_mutex);
  // The first sink stays; the new descriptor is closed, and true still holds because logging is
  // on.
  if (g_log_fd >= 0) {
    ::close(fd);
    return true;
  }
  g_log_fd = fd;
  return true;
}

bool open_log(const std::filesystem::path& path) { return open_log_at(AT_FDCWD, path); }

void log_line(std::string_view message) {
  std::string line = std::to_string(unix_ms_now());
  line.reserve(line.size() + message.size() + 2);
  line += ' ';
  line += message;
  line += '\n';
  std::lock_guard lock(g_log_mutex);
  if (g_log_fd < 0) return;
  const char* data = line.data();
  std::size_t left = line.size();
  // A short write goes on from where it stopped and a signal only repeats the call; any other
  // failure drops the rest of the line.
  while (left > 0) {
    const ssize_t n = ::write(g_log_fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void log_timing(std::string_view what) {
  const char* enabled = std::getenv(kLogTimingVariable);
  if (enabled == nullptr || std::strcmp(enabled, "1") != 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char stamp[32];
  // 12 s and 345,678,901 ns give " 12345.678".
  std::snprintf(stamp, sizeof stamp, " %lld.%03ld",
                static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000,
                static_cast<long>(now.tv_nsec % 1000000 / 1000));
  std::string line = "timing ";
  line += what;
  line += stamp;
  log_line(line);
}

void close_log_for_testing() {
  std::lock_guard lock(g_log_mutex);
  if (g_log_fd >= 0) ::close(g_log_fd);
  g_log_fd = -1;
}

}  // namespace pelta
