// FakeAutostart: in-memory launch-at-sign-in state.
#include "platform/fake/fake_autostart.h"

namespace pelta::platform {

// Answers the autostart calls from a few flags that the test setters write directly, with mutex_
// guarding each access. A change asked for through the port is first checked against refusal_, and
// while that holds a text the change fails and its flag keeps its value. The setters skip that
// check, so a test can arrange any state even while refusals are on.
bool FakeAutostart::is_packaged() {
  std::lock_guard lock(mutex_);
  return packaged_;
}

bool FakeAutostart::is_enabled() {
  std::lock_guard lock(mutex_);
  return enabled_;
}

Status FakeAutostart::enable() {
  std::lock_guard lock(mutex_);
  // Counted before the refusal check, so enable_calls() includes attempts that failed.
  ++enable_calls_;
  if (refusal_) return MakeError(*refusal_);
  enabled_ = true;
  return {};
}

Status FakeAutostart::disable() {
  std::lock_guard lock(mutex_);
  ++disable_calls_;
  if (refusal_) return MakeError(*refusal_);
  enabled_ = false;
  return {};
}

bool FakeAutostart::legacy_entry_present() {
  std::lock_guard lock(mutex_);
  return legacy_;
}

Status FakeAutostart::remove_legacy_entry() {
  std::lock_guard lock(mutex_);
  if (refusal_) return MakeError(*refusal_);
  legacy_ = false;
  return {};
}

void FakeAutostart::SetPackaged(bool packaged) {
  std::lock_guard lock(mutex_);
  packaged_ = packaged;
}

void FakeAutostart::SetEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

void FakeAutostart::SetLegacyEntry(bool present) {
  std::lock_guard lock(mutex_);
  legacy_ = present;
}

void FakeAutostart::Refuse(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(text);
}

int FakeAutostart::enable_calls() {
  std::lock_guard lock(mutex_);
  return enable_calls_;
}

int FakeAutostart::disable_calls() {
  std::lock_guard lock(mutex_);
  return disable_calls_;
}

}  // namespace pelta::platform
