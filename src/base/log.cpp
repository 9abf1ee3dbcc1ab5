// Log sink: a file descriptor opened with O_APPEND, one write(2) per line.
#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <system_error>

#include "base/private_files.h"

namespace pelta {
namespace {

std::mutex g_log_mutex;
int g_log_fd = -1;

std::int64_t unix_ms_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

bool open_log(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kLogTrimBytes) std::filesystem::remove(path, ec);

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  restrict_to_owner(path);  // a log left by an older version may be 0644
  std::lock_guard lock(g_log_mutex);
  if (g_log_fd >= 0) {
    ::close(fd);
    return true;
  }
  g_log_fd = fd;
  return true;
}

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
  while (left > 0) {
    const ssize_t n = ::write(g_log_fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void close_log_for_testing() {
  std::lock_guard lock(g_log_mutex);
  if (g_log_fd >= 0) ::close(g_log_fd);
  g_log_fd = -1;
}

}  // namespace pelta
