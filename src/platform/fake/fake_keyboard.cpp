// FakeKeyboard: held keys, scheduled releases and recorded batches.
#include "platform/fake/fake_keyboard.h"

#include <algorithm>

namespace pelta::platform {

FakeKeyboard::FakeKeyboard(FakeClock& clock) : clock_(clock) {}

void FakeKeyboard::ApplyScheduled() {
  const auto now = clock_.monotonic();
  while (!releases_.empty() && releases_.begin()->first <= now) {
    held_.erase(releases_.begin()->second);
    releases_.erase(releases_.begin());
  }
}

bool FakeKeyboard::is_key_held(VirtualKey key) {
  std::lock_guard lock(mutex_);
  ApplyScheduled();
  return held_.count(key) > 0;
}

std::size_t FakeKeyboard::send_batch(std::span<const KeyEvent> events) {
  std::lock_guard lock(mutex_);
  batches_.emplace_back(events.begin(), events.end());
  const std::size_t accepted = limit_ ? std::min(*limit_, events.size()) : events.size();
  for (std::size_t i = 0; i < accepted; ++i) {
    if (events[i].up) held_.erase(events[i].key);
  }
  // Injected presses are released again within the batch in practice; the
  // held set models physical keys only.
  return accepted;
}

void FakeKeyboard::Press(VirtualKey key) {
  std::lock_guard lock(mutex_);
  held_.insert(key);
}

void FakeKeyboard::Release(VirtualKey key) {
  std::lock_guard lock(mutex_);
  held_.erase(key);
}

void FakeKeyboard::ReleaseAfter(VirtualKey key, std::chrono::milliseconds delay) {
  const auto at = clock_.monotonic() + delay;
  std::lock_guard lock(mutex_);
  releases_.emplace(at, key);
}

void FakeKeyboard::LimitAcceptedEvents(std::optional<std::size_t> limit) {
  std::lock_guard lock(mutex_);
  limit_ = limit;
}

std::vector<std::vector<KeyEvent>> FakeKeyboard::sent_batches() {
  std::lock_guard lock(mutex_);
  return batches_;
}

void FakeKeyboard::ClearSentBatches() {
  std::lock_guard lock(mutex_);
  batches_.clear();
}

}  // namespace pelta::platform
