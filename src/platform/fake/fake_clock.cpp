// FakeClock: manual wall and monotonic time; sleeping advances it.
#include "platform/fake/fake_clock.h"

namespace pelta::platform {

namespace {
// The fake monotonic clock starts well after the steady clock's epoch so
// that "deadline = now - something" never underflows.
constexpr std::chrono::seconds kMonotonicOrigin{1'000'000};
}  // namespace

// Holds a wall time and an elapsed monotonic time that Advance() moves together, while
// SetNowUnixMs() shifts the wall time alone. A sleep is recorded and then becomes an advance, so
// the calling thread never waits for real time. After each advance the observers run outside the
// lock and may read or advance the clock themselves.
FakeClock::FakeClock(std::int64_t start_unix_ms) : unix_ms_(start_unix_ms) {}

std::int64_t FakeClock::now_unix_ms() {
  std::lock_guard lock(mutex_);
  return unix_ms_;
}

std::chrono::steady_clock::time_point FakeClock::monotonic() {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::time_point(kMonotonicOrigin + elapsed_);
}

void FakeClock::sleep_for(std::chrono::milliseconds duration) {
  {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
  }
  Advance(duration);
}

void FakeClock::Advance(std::chrono::milliseconds duration) {
  // Zero and negative durations move nothing and notify nobody, though sleep_for() has already
  // recorded them.
  if (duration.count() <= 0) return;
  {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
    unix_ms_ += duration.count();
  }
  NotifyObservers();
}

void FakeClock::SetNowUnixMs(std::int64_t unix_ms) {
  std::lock_guard lock(mutex_);
  unix_ms_ = unix_ms;
}

std::int64_t FakeClock::elapsed_ms() {
  std::lock_guard lock(mutex_);
  return elapsed_.count();
}

std::vector<std::chrono::milliseconds> FakeClock::sleeps() {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

void FakeClock::ClearSleeps() {
  std::lock_guard lock(mutex_);
  sleeps_.clear();
}

int FakeClock::AddObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  const int id = next_observer_id_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void FakeClock::RemoveObserver(int id) {
  std::lock_guard lock(mutex_);
  observers_.erase(id);
}

void FakeClock::NotifyObservers() {
  // Works on a copy, so an observer may add or remove observers. One removed during a round still
  // runs in that round.
  std::vector<std::function<void()>> copy;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, observer] : observers_) copy.push_back(observer);
  }
  for (const auto& observer : copy) observer();
}

}  // namespace pelta::platform
