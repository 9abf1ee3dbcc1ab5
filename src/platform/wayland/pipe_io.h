// Both ends of a clipboard transfer over a pipe: the bounded read with a
// deadline for each wait and one for the whole value, and the writer that
// serves the requests of other applications from one thread, every
// transfer on a non-blocking descriptor in one poll set (a slow reader
// never stalls the event loop, and a flood of readers never takes every
// descriptor of the process).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelta::platform::wayland {

// How long the writer waits for a reader that takes nothing before it gives
// the transfer up.
inline constexpr std::chrono::milliseconds kWriterStallDeadline{2000};
// Transfers served at once. A request beyond them ends the transfer that
// has waited longest for its reader (closed unserved: that reader sees an
// empty value), so requests never pile up descriptors and a flood of
// readers that never read cannot keep a new one from being served.
inline constexpr std::size_t kMaxServedTransfers = 64;

// A pipe whose two ends close when it goes.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read_fd_ >= 0; }
  int read_fd() const { return read_fd_; }
  int write_fd() const { return write_fd_; }
  // Closes the write end (after handing it to the other process).
  void close_write();

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

// How long one read may take: `step` for each wait for more data, `whole`
// for the value from the request on, so an owner that trickles (or streams
// without end) cannot hold the reader for long.
struct PipeDeadlines {
  std::chrono::milliseconds step;
  std::chrono::milliseconds whole;
};

struct PipeRead {
  enum class Kind {
    kData,      // `bytes` holds everything the writer wrote
    kTooLarge,  // more than the limit; `size` is a lower bound, nothing kept
    kTimedOut,  // a wait or the whole value took longer than its deadline
  };
  Kind kind = Kind::kData;
  std::size_t size = 0;
  std::vector<std::uint8_t> bytes;
};

// Reads `fd` to its end within `deadlines`, keeping at most `max_bytes`.
// Reading stops as soon as the value is known to exceed `max_bytes`
// (kTooLarge with the bytes seen so far); the caller closes `fd`, which
// ends the writer's transfer.
PipeRead read_pipe(int fd, std::size_t max_bytes, PipeDeadlines deadlines);
// The same with the end of the whole read given (values asked for
// together count from the request), ended early (kTimedOut) once
// `cancel_fd` (if not -1) is readable.
PipeRead read_pipe_until(int fd, std::size_t max_bytes, std::chrono::milliseconds step,
                         std::chrono::steady_clock::time_point whole_end, int cancel_fd = -1);

// The thread "wl-serve", writing values into the descriptors readers sent.
//
// Thread safety: serve() may be called from any thread; `delivered`
// callbacks run on "wl-serve". Destroying the writer ends every transfer
// still going.
class PipeWriter {
 public:
  PipeWriter();
  ~PipeWriter();
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  // Writes `bytes` into `fd` (which it takes) and closes it when done, when
  // the reader went away, after kWriterStallDeadline without progress, or
  // when kMaxServedTransfers newer ones came meanwhile. `delivered` (if
  // set) runs once every byte went out. Without a thread, `fd` is closed
  // at once.
  void serve(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
             std::function<void()> delivered = {});

 private:
  struct Transfer {
    int fd = -1;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::function<void()> delivered;
    std::size_t done = 0;
    std::chrono::steady_clock::time_point stalled_since;
  };
  void loop();

  int wake_fd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Transfer> incoming_;  // guarded
  bool stop_ = false;               // guarded
};

}  // namespace pelta::platform::wayland
