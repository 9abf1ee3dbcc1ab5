// FakeKeyboard: held keys that tests press and release (now or later on the
// fake clock), a record of every batch sent, and a limit on accepted events.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_clock.h"
#include "platform/keyboard.h"

namespace pelta::platform {

// Thread-safe. Inserted key events change the held state as real input
// does: a key-up in a batch releases that key.
class FakeKeyboard final : public Keyboard {
 public:
  // How the attached text field reads its paste key.
  enum class FieldKind {
    kEditor,    // Ctrl+V pastes
    kTerminal,  // Ctrl+Shift+V pastes; Ctrl+V types the control character U+0016
  };

  explicit FakeKeyboard(FakeClock& clock);
  ~FakeKeyboard() override;

  // Port.
  bool can_tell_held_keys() const override;
  bool types_keys() const override { return types_keys_.load(); }
  bool is_key_held(VirtualKey key) override;
  std::size_t send_batch(std::span<const KeyEvent> events) override;
  std::string refusal_reason() override;

  // --- Knobs for tests ---
  void Press(VirtualKey key);
  void Release(VirtualKey key);
  // Releases `key` once the fake clock reaches now + `delay`.
  void ReleaseAfter(VirtualKey key, std::chrono::milliseconds delay);
  // With `can` false, the keyboard behaves as one that cannot read the
  // key state (Wayland, a portal): keys pressed stay held, but
  // is_key_held() answers false for every one of them.
  void SetCanTellHeldKeys(bool can);
  // What types_keys() answers (true: as a real keyboard).
  void SetTypesKeys(bool types) { types_keys_.store(types); }
  // Each later batch inserts at most `limit` events (nothing = no limit).
  void LimitAcceptedEvents(std::optional<std::size_t> limit);
  // What refusal_reason() says (empty: the core's own words).
  void SetRefusalReason(std::string reason);

  std::vector<std::vector<KeyEvent>> sent_batches();
  void ClearSentBatches();

  // From now on the focused window holds a text field (ASCII, empty, caret
  // at 0) that reads the inserted events as a GTK program does: Left moves
  // the caret; the paste key asks `clipboard` for its text (a fetch the
  // clipboard counts), which arrives only once the fake clock moves after
  // the batch, so key events sent before then act on the text as it was.
  // With `insert_delay`, the text goes in only that long after the fetch,
  // as in a program that reads it through a pipe beside its key events
  // (Wayland): keys arriving meanwhile act on the text as it was too.
  void AttachTextField(FakeClipboard& clipboard, FieldKind kind = FieldKind::kEditor,
                       std::chrono::milliseconds insert_delay = std::chrono::milliseconds::zero());
  std::string field_text();
  std::size_t field_caret();

 private:
  void ApplyScheduled();                      // REQUIRES: mutex_ held
  void TypeIntoField(const KeyEvent& event);  // REQUIRES: mutex_ held
  void DeliverPendingPaste();                 // from the clock observer

  struct Field {
    FakeClipboard* clipboard = nullptr;
    FieldKind kind = FieldKind::kEditor;
    std::string text;
    std::size_t caret = 0;
    bool ctrl = false;
    bool shift = false;
    bool paste_pending = false;
    std::chrono::milliseconds insert_delay{0};
    std::optional<std::string> fetched;  // read, not yet inserted
    std::chrono::steady_clock::time_point insert_at;
  };

  FakeClock& clock_;
  std::mutex mutex_;
  std::atomic<bool> can_tell_held_keys_{true};
  std::atomic<bool> types_keys_{true};
  std::set<VirtualKey> held_;
  std::multimap<std::chrono::steady_clock::time_point, VirtualKey> releases_;
  std::optional<std::size_t> limit_;
  std::string refusal_reason_;
  std::vector<std::vector<KeyEvent>> batches_;
  std::optional<Field> field_;
  int clock_observer_ = 0;
};

}  // namespace pelta::platform
