// FakeKeyboard: held keys that tests press and release (now or later on the
// fake clock), a record of every batch sent, and a limit on accepted events.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/keyboard.h"

namespace pelta::platform {

// Thread-safe. Inserted key events change the held state as real input
// does: a key-up in a batch releases that key.
class FakeKeyboard final : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock);

  // Port.
  bool is_key_held(VirtualKey key) override;
  std::size_t send_batch(std::span<const KeyEvent> events) override;

  // --- Knobs for tests ---
  void Press(VirtualKey key);
  void Release(VirtualKey key);
  // Releases `key` once the fake clock reaches now + `delay`.
  void ReleaseAfter(VirtualKey key, std::chrono::milliseconds delay);
  // Each later batch inserts at most `limit` events (nothing = no limit).
  void LimitAcceptedEvents(std::optional<std::size_t> limit);

  std::vector<std::vector<KeyEvent>> sent_batches();
  void ClearSentBatches();

 private:
  void ApplyScheduled();  // REQUIRES: mutex_ held

  FakeClock& clock_;
  std::mutex mutex_;
  std::set<VirtualKey> held_;
  std::multimap<std::chrono::steady_clock::time_point, VirtualKey> releases_;
  std::optional<std::size_t> limit_;
  std::vector<std::vector<KeyEvent>> batches_;
};

}  // namespace pelta::platform
