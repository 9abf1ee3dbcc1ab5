// SystemClock: wall time from the system clock, monotonic time from the
// steady clock, sleeping on the calling thread.
#include "platform/system_clock.h"

#include <thread>

namespace pelta::platform {

std::int64_t SystemClock::now_unix_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::chrono::steady_clock::time_point SystemClock::monotonic() {
  return std::chrono::steady_clock::now();
}

void SystemClock::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace pelta::platform
