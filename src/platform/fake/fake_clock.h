// FakeClock: a Clock whose time only moves when a test advances it or when
// a thread sleeps (sleeping advances the time at once instead of blocking),
// so every deadline of the core runs deterministically in microseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace pelta::platform {

// Thread-safe. Observers are called after every advance, on the advancing
// thread, with no lock held.
class FakeClock final : public Clock {
 public:
  static constexpr std::int64_t kDefaultStartUnixMs = 1'750'000'000'000;

  explicit FakeClock(std::int64_t start_unix_ms = kDefaultStartUnixMs);

  std::int64_t now_unix_ms() override;
  std::chrono::steady_clock::time_point monotonic() override;
  // Records the duration, then advances both clocks by it.
  void sleep_for(std::chrono::milliseconds duration) override;

  // Moves wall and monotonic time forward by `duration`.
  void Advance(std::chrono::milliseconds duration);
  // Sets the wall clock only (the monotonic clock never goes back).
  void SetNowUnixMs(std::int64_t unix_ms);
  // Milliseconds of monotonic time since construction.
  std::int64_t elapsed_ms();

  // Every duration passed to sleep_for, in order; and a way to forget them.
  std::vector<std::chrono::milliseconds> sleeps();
  void ClearSleeps();

  // Registers a callback run after each advance; returns its id.
  int AddObserver(std::function<void()> observer);
  void RemoveObserver(int id);

 private:
  void NotifyObservers();

  std::mutex mutex_;
  std::int64_t unix_ms_;
  std::chrono::milliseconds elapsed_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
  std::map<int, std::function<void()>> observers_;
  int next_observer_id_ = 1;
};

}  // namespace pelta::platform
