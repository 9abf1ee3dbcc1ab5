// Both ends of a clipboard transfer over a pipe: the bounded read with a
// deadline that a reader runs on its own thread, and the writer that
// serves one request of another application from a short thread of its
// own (a slow reader never stalls the event loop).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pelta::platform::wayland {

// How long a writer waits for a reader that takes nothing before it gives
// the transfer up.
inline constexpr std::chrono::milliseconds kWriterStallDeadline{5000};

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

struct PipeRead {
  enum class Kind {
    kData,      // `bytes` holds everything the writer wrote
    kTooLarge,  // more than the limit; `size` counts every byte written
    kTimedOut,  // the writer sent nothing for a whole deadline
  };
  Kind kind = Kind::kData;
  std::size_t size = 0;
  std::vector<std::uint8_t> bytes;
};

// Reads `fd` to its end, keeping at most `max_bytes`. Each wait for more
// data may last `deadline`; a longer silence is kTimedOut. Larger data is
// drained and counted, not kept.
PipeRead read_pipe(int fd, std::size_t max_bytes, std::chrono::milliseconds deadline);

// Writes `bytes` to `fd` on a thread of its own and closes `fd` (which it
// takes) when done, when the reader went away or after
// kWriterStallDeadline without progress. `delivered` (if set) runs on that
// thread once every byte went out.
void serve_in_background(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                         std::function<void()> delivered = {});

}  // namespace pelta::platform::wayland
