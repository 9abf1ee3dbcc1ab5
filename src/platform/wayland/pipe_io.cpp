// Pipe transfers: bounded reads with deadlines, the one writer thread.
#include "platform/wayland/pipe_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/log.h"
#include "base/thread_name.h"

namespace pelta::platform::wayland {

namespace {

using SteadyClock = std::chrono::steady_clock;

// As large as a Linux pipe's default capacity, so one read can empty a full pipe.
constexpr std::size_t kReadChunkBytes = 64 * 1024;

// The poll timeout until `end`, at most `step`; 0 once `end` has passed.
int poll_ms(std::chrono::milliseconds step, SteadyClock::time_point end) {
  // Rounding up turns 0.4 ms left into 1, not 0, so callers do not spin just before the deadline.
  // With a step of 500 ms, 1200 ms left gives 500 and 200 ms left gives 200.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - SteadyClock::now());
  return static_cast<int>(std::clamp(left, std::chrono::milliseconds::zero(), step).count());
}

}  // namespace

Pipe::Pipe() {
  int fds[2];
  // O_CLOEXEC keeps the write end out of programs started meanwhile; a copy there would hold back
  // the reader's end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

Pipe::~Pipe() {
  if (read_fd_ >= 0) ::close(read_fd_);
  close_write();
}

// The reader sees the end only once every copy of the write end is closed, this one included. The
// reset to -1 makes a second call, or the destructor's, do nothing.
void Pipe::close_write() {
  if (write_fd_ >= 0) ::close(write_fd_);
  write_fd_ = -1;
}

// Fixes the overall end once, so the time spent on each read counts against it.
PipeRead read_pipe(int fd, std::size_t max_bytes, PipeDeadlines deadlines) {
  return read_pipe_until(fd, max_bytes, deadlines.step, SteadyClock::now() + deadlines.whole);
}

// `step` bounds each wait for data and `whole_end` the transfer as a whole. Bytes are returned
// only when the writer finishes within the limit; a timeout, a cancel or an oversized value drops
// the partial data.
PipeRead read_pipe_until(int fd, std::size_t max_bytes, std::chrono::milliseconds step,
                         SteadyClock::time_point whole_end, int cancel_fd) {
  PipeRead out;
  std::vector<std::uint8_t> chunk(kReadChunkBytes);
  for (;;) {
    // poll() ignores a negative descriptor, so a negative cancel_fd simply means no cancelling.
    pollfd pfd[2] = {{fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    const int ready = ::poll(pfd, 2, poll_ms(step, whole_end));
    if (ready < 0 && errno == EINTR) continue;
    // A cancel wins over data that is ready at the same moment, and is reported as a timeout, as
    // is a failed poll.
    if (ready <= 0 || (pfd[1].revents & POLLIN)) {
      out.kind = PipeRead::Kind::kTimedOut;
      out.bytes.clear();
      return out;
    }
    // One byte past the limit is enough to know the value is too large.
    const std::size_t room = max_bytes - out.bytes.size();
    // With a limit of 100 and 100 bytes held, room is 0 and one byte is asked for: end of file
    // means exactly 100 bytes, another byte means too large.
    const std::size_t want = room < chunk.size() ? room + 1 : chunk.size();
    const ssize_t n = ::read(fd, chunk.data(), want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the writer closed its end (or the pipe failed)
    const auto got = static_cast<std::size_t>(n);
    // For an oversized value this ends at max_bytes + 1, not at the value's real size.
    out.size += got;
    if (out.size > max_bytes) {
      out.kind = PipeRead::Kind::kTooLarge;
      out.bytes.clear();
      out.bytes.shrink_to_fit();
      return out;
    }
    out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + n);
    // A writer that keeps the data coming still has the whole deadline.
    if (SteadyClock::now() >= whole_end) {
      out.kind = PipeRead::Kind::kTimedOut;
      out.bytes.clear();
      return out;
    }
  }
  return out;
}

// If the eventfd or the thread cannot be made, the object stays usable: serve() sees no joinable
// thread and closes what it is given.
PipeWriter::PipeWriter() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0) return;
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error& e) {
    log_line(std::string("wayland clipboard: cannot start the writer thread: ") + e.what());
  }
}

PipeWriter::~PipeWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Join before the cleanup below: with the thread gone, incoming_ needs no lock and the eventfd
  // has no other user.
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  for (Transfer& t : incoming_) ::close(t.fd);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

// Takes ownership of `fd` whatever happens, so the caller must not close it. `delivered` is not
// called for a transfer that is dropped.
void PipeWriter::serve(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                       std::function<void()> delivered) {
  if (fd < 0) return;
  std::lock_guard lock(mutex_);
  if (!thread_.joinable() || stop_) {
    ::close(fd);
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (incoming_.size() >= kMaxServedTransfers) {
    // Requests faster than the thread takes them: the oldest goes.
    ::close(incoming_.front().fd);
    incoming_.erase(incoming_.begin());
  }
  // The stall clock starts at queuing, so a reader that never takes a byte is also dropped in
  // time.
  incoming_.push_back({fd, std::move(bytes), std::move(delivered), 0, SteadyClock::now()});
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

// One thread serves all readers: each pass takes in new transfers, writes what the pipes accept,
// then sleeps until a pipe, a wake or a stall deadline needs it.
void PipeWriter::loop() {
  base::name_this_thread("wl-serve");
  // A reader that closed early makes write() fail with EPIPE instead of
  // ending the process; the signal stays blocked on this thread.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::vector<Transfer> going;
  std::vector<pollfd> fds;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      // Moved out under the lock and written without it, so serve() never waits for a slow reader.
      for (Transfer& t : incoming_) going.push_back(std::move(t));
      incoming_.clear();
    }
    if (going.size() > kMaxServedTransfers) {
      // The ones waiting longest for their readers make room.
      std::stable_sort(going.begin(), going.end(), [](const Transfer& a, const Transfer& b) {
        return a.stalled_since < b.stalled_since;
      });
      // Sorted by last progress, the longest stalled come first, so cutting the front keeps the
      // most recently active.
      const auto excess = static_cast<std::ptrdiff_t>(going.size() - kMaxServedTransfers);
      for (auto it = going.begin(); it != going.begin() + excess; ++it) ::close(it->fd);
      going.erase(going.begin(), going.begin() + excess);
    }
    // Write what each reader takes; end the finished, the gone and the
    // stalled transfers.
    const auto now = SteadyClock::now();
    for (auto it = going.begin(); it != going.end();) {
      Transfer& t = *it;
      bool end = false;
      // An empty value skips this loop and counts as complete, so its reader gets end of file at
      // once.
      while (t.done < t.bytes->size()) {
        const ssize_t n = ::write(t.fd, t.bytes->data() + t.done, t.bytes->size() - t.done);
        if (n < 0 && errno == EINTR) continue;
        // The pipe is full; the poll below tells when it has room again.
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
          end = true;  // the reader went away
          break;
        }
        t.done += static_cast<std::size_t>(n);
        // Any progress restarts the stall clock, so a slow reader that keeps reading is not cut
        // off.
        t.stalled_since = now;
      }
      const bool complete = t.done == t.bytes->size();
      if (!complete && !end && now - t.stalled_since >= kWriterStallDeadline) end = true;
      if (complete || end) {
        ::close(t.fd);
        // Runs on this thread without the lock, so a slow callback holds up the other transfers.
        // Complete means the pipe took every byte, not that the reader has read them.
        if (complete && t.delivered) t.delivered();
        it = going.erase(it);
      } else {
        ++it;
      }
    }
    // Rebuilt each pass because transfers come and go; the wake descriptor stays at index 0, where
    // it is checked below.
    fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
    auto next_stall = SteadyClock::time_point::max();
    for (const Transfer& t : going) {
      fds.push_back({t.fd, POLLOUT, 0});
      next_stall = std::min(next_stall, t.stalled_since + kWriterStallDeadline);
    }
    // With no transfers there is no deadline to watch, so the thread sleeps until woken.
    int timeout = -1;
    if (!going.empty()) timeout = poll_ms(kWriterStallDeadline, next_stall);
    ::poll(fds.data(), fds.size(), timeout);
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      // Resets the counter; otherwise poll() would return at once on every pass.
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }
  }
  // Closes only the transfers taken over by this loop; the destructor closes those still in
  // incoming_.
  for (Transfer& t : going) ::close(t.fd);
}

}  // namespace pelta::platform::wayland
