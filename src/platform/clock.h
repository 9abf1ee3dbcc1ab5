// Clock port: wall time, monotonic time and sleeping. Every deadline and
// wait in the core goes through it so the fake backend can run them in
// microseconds and deterministically.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace pelta::platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // Returns the wall-clock time as Unix milliseconds; a time before 1970 is 0.
  virtual std::int64_t now_unix_ms() = 0;

  // Returns a monotonic time point; only differences are meaningful.
  virtual std::chrono::steady_clock::time_point monotonic() = 0;

  // Blocks the calling thread for `duration` (a fake clock advances instead).
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

}  // namespace pelta::platform
