// FakeKeyboard: held keys, scheduled releases and recorded batches.
#include "platform/fake/fake_keyboard.h"

#include <algorithm>
#include <utility>

namespace pelta::platform {

namespace {

// Simulates a keyboard as a set of held keys, and optionally a text field that reacts to the
// batches sent. Timed key releases are applied lazily, when is_key_held() next looks at the clock.
// Pasting takes two stages: send_batch() only marks a paste as pending through TypeIntoField(),
// and the clock observer later runs DeliverPendingPaste() to fetch and insert the text. mutex_
// guards the held keys, batches and field, while the capability flags are atomics.
bool is_control(VirtualKey key) {
  return key == kVkControl || key == kVkLControl || key == kVkRControl;
}
bool is_shift(VirtualKey key) { return key == kVkShift || key == kVkLShift || key == kVkRShift; }

}  // namespace

FakeKeyboard::FakeKeyboard(FakeClock& clock) : clock_(clock) {}

FakeKeyboard::~FakeKeyboard() {
  std::lock_guard lock(mutex_);
  // The observer captures `this`, so it must be gone before the object is; 0 means none was added.
  // The clock has to outlive the keyboard.
  if (clock_observer_ != 0) clock_.RemoveObserver(clock_observer_);
}

void FakeKeyboard::ApplyScheduled() {
  const auto now = clock_.monotonic();
  // The multimap is sorted by time, so the loop can stop at the first release still in the future.
  while (!releases_.empty() && releases_.begin()->first <= now) {
    held_.erase(releases_.begin()->second);
    releases_.erase(releases_.begin());
  }
}

bool FakeKeyboard::can_tell_held_keys() const { return can_tell_held_keys_.load(); }

void FakeKeyboard::SetCanTellHeldKeys(bool can) { can_tell_held_keys_.store(can); }

bool FakeKeyboard::is_key_held(VirtualKey key) {
  if (!can_tell_held_keys()) return false;
  std::lock_guard lock(mutex_);
  ApplyScheduled();
  return held_.count(key) > 0;
}

std::size_t FakeKeyboard::send_batch(std::span<const KeyEvent> events) {
  std::lock_guard lock(mutex_);
  batches_.emplace_back(events.begin(), events.end());
  // The batch is recorded whole, but only the accepted prefix has an effect: with a limit of 3, a
  // batch of 5 events returns 3 and the last two change nothing.
  const std::size_t accepted = limit_ ? std::min(*limit_, events.size()) : events.size();
  for (std::size_t i = 0; i < accepted; ++i) {
    if (events[i].up) held_.erase(events[i].key);
    if (field_) TypeIntoField(events[i]);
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

void FakeKeyboard::TypeIntoField(const KeyEvent& event) {
  Field& field = *field_;
  if (is_control(event.key)) {
    field.ctrl = !event.up;
    return;
  }
  if (is_shift(event.key)) {
    field.shift = !event.up;
    return;
  }
  if (event.up) return;
  if (event.key == kVkLeft) {
    if (field.caret > 0) --field.caret;
    return;
  }
  if (event.key != kVkV || !field.ctrl) return;
  const bool terminal = field.kind == FieldKind::kTerminal;
  // True for the combination that pastes: an editor without Shift, or a terminal with it.
  // Ctrl+Shift+V in an editor matches neither branch and does nothing.
  if (field.shift == terminal) {
    field.paste_pending = true;  // the text comes with a later turn of its event loop
  } else if (terminal && !field.shift) {
    field.text.insert(field.caret, 1, '\x16');
    ++field.caret;
  }
}

// Runs when the clock notifies its observers. The fetch comes first and fixes the time of
// insertion; with a zero delay both happen in the same call. With a delay of 50 ms, a fetch at 100
// ms is inserted by the first notification at 150 ms or later.
void FakeKeyboard::DeliverPendingPaste() {
  std::lock_guard lock(mutex_);
  if (!field_) return;
  Field& field = *field_;
  if (field.paste_pending) {
    field.paste_pending = false;
    // Called with mutex_ held, so the fetch must not call back into this keyboard. A failed fetch
    // counts as empty text.
    field.fetched = field.clipboard->FetchText().value_or("");
    field.insert_at = clock_.monotonic() + field.insert_delay;
  }
  if (!field.fetched || clock_.monotonic() < field.insert_at) return;
  // Uses the caret as it is now, not as it was at the paste key: "ab" with the caret at 1 and "XY"
  // fetched becomes "aXYb", caret 3.
  field.text.insert(field.caret, *field.fetched);
  field.caret += field.fetched->size();
  field.fetched.reset();
}

void FakeKeyboard::AttachTextField(FakeClipboard& clipboard, FieldKind kind,
                                   std::chrono::milliseconds insert_delay) {
  std::lock_guard lock(mutex_);
  field_ = Field{};
  field_->clipboard = &clipboard;
  field_->kind = kind;
  field_->insert_delay = insert_delay;
  // The clock runs its observers with no lock of its own held.
  if (clock_observer_ == 0) {
    // Added once and kept: attaching again replaces the field, dropping its text and any pending
    // paste, but reuses this observer.
    clock_observer_ = clock_.AddObserver([this] { DeliverPendingPaste(); });
  }
}

std::string FakeKeyboard::field_text() {
  std::lock_guard lock(mutex_);
  return field_ ? field_->text : std::string();
}

std::size_t FakeKeyboard::field_caret() {
  std::lock_guard lock(mutex_);
  return field_ ? field_->caret : 0;
}

void FakeKeyboard::SetRefusalReason(std::string reason) {
  std::lock_guard lock(mutex_);
  refusal_reason_ = std::move(reason);
}

std::string FakeKeyboard::refusal_reason() {
  std::lock_guard lock(mutex_);
  return refusal_reason_;
}

}  // namespace pelta::platform
