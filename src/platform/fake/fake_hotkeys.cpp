// FakeHotkeys: in-memory registrations and simulated presses.
#include "platform/fake/fake_hotkeys.h"

#include <algorithm>

namespace pelta::platform {

void FakeHotkeys::set_handler(HotkeyHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

Status FakeHotkeys::register_hotkey(const Accelerator& accelerator) {
  std::lock_guard lock(mutex_);
  ++register_calls_;
  if (std::find(taken_.begin(), taken_.end(), accelerator) != taken_.end()) {
    return MakeError(kTakenText);
  }
  if (std::find(registered_.begin(), registered_.end(), accelerator) == registered_.end()) {
    registered_.push_back(accelerator);
  }
  return {};
}

void FakeHotkeys::unregister_all() {
  std::lock_guard lock(mutex_);
  registered_.clear();
}

void FakeHotkeys::TakenByOtherApp(const Accelerator& accelerator) {
  std::lock_guard lock(mutex_);
  taken_.push_back(accelerator);
}

bool FakeHotkeys::Press(const Accelerator& accelerator, HotkeyState state) {
  HotkeyHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (std::find(registered_.begin(), registered_.end(), accelerator) == registered_.end()) {
      return false;
    }
    handler = handler_;
  }
  if (handler) handler(accelerator, state);
  return true;
}

std::vector<Accelerator> FakeHotkeys::registered() {
  std::lock_guard lock(mutex_);
  return registered_;
}

int FakeHotkeys::register_calls() {
  std::lock_guard lock(mutex_);
  return register_calls_;
}

}  // namespace pelta::platform
