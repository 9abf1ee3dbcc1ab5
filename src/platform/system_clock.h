// SystemClock: the Clock port on the real clocks of the machine, shared by
// every desktop backend.
#pragma once

#include "platform/clock.h"

namespace pelta::platform {

// Stateless; safe from any thread.
class SystemClock final : public Clock {
 public:
  std::int64_t now_unix_ms() override;
  std::chrono::steady_clock::time_point monotonic() override;
  void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace pelta::platform
