// Pipe transfers: bounded reads with a deadline, background writers.
#include "platform/wayland/pipe_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/thread_name.h"

namespace pelta::platform::wayland {

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

int poll_ms(std::chrono::milliseconds d) { return static_cast<int>(d.count()); }

}  // namespace

Pipe::Pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

Pipe::~Pipe() {
  if (read_fd_ >= 0) ::close(read_fd_);
  close_write();
}

void Pipe::close_write() {
  if (write_fd_ >= 0) ::close(write_fd_);
  write_fd_ = -1;
}

PipeRead read_pipe(int fd, std::size_t max_bytes, std::chrono::milliseconds deadline) {
  PipeRead out;
  std::vector<std::uint8_t> chunk(kReadChunkBytes);
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, poll_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      out.kind = PipeRead::Kind::kTimedOut;
      out.bytes.clear();
      return out;
    }
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the writer closed its end (or the pipe failed)
    const auto got = static_cast<std::size_t>(n);
    out.size += got;
    if (out.size > max_bytes) {
      out.kind = PipeRead::Kind::kTooLarge;
      out.bytes.clear();
      out.bytes.shrink_to_fit();
    } else {
      out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + n);
    }
  }
  return out;
}

void serve_in_background(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                         std::function<void()> delivered) {
  std::thread([fd, bytes = std::move(bytes), delivered = std::move(delivered)] {
    base::name_this_thread("wl-serve");
    // A reader that closed early makes write() fail with EPIPE instead of
    // ending the process: the signal stays pending on this thread and
    // goes with it.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::size_t done = 0;
    while (done < bytes->size()) {
      pollfd pfd{fd, POLLOUT, 0};
      const int ready = ::poll(&pfd, 1, poll_ms(kWriterStallDeadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (pfd.revents & (POLLERR | POLLHUP))) break;
      const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done == bytes->size() && delivered) delivered();
  }).detach();
}

}  // namespace pelta::platform::wayland
