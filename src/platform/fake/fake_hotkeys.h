// FakeHotkeys: registrations kept in memory, combinations "taken by another
// application", and presses triggered by tests.
#pragma once

#include <mutex>
#include <vector>

#include "platform/hotkeys.h"

namespace pelta::platform {

// Thread-safe; Press() calls the handler on the calling thread.
class FakeHotkeys final : public Hotkeys {
 public:
  static constexpr const char* kTakenText = "HotKey already registered";

  void set_handler(HotkeyHandler handler) override;
  Status register_hotkey(const Accelerator& accelerator) override;
  void unregister_all() override;

  // Registering `accelerator` fails with kTakenText from now on.
  void TakenByOtherApp(const Accelerator& accelerator);
  // Simulates a press (and release) of `accelerator` when it is registered.
  // Returns true iff it was registered.
  bool Press(const Accelerator& accelerator, HotkeyState state = HotkeyState::kPressed);
  std::vector<Accelerator> registered();
  int register_calls();

 private:
  std::mutex mutex_;
  HotkeyHandler handler_;
  std::vector<Accelerator> registered_;
  std::vector<Accelerator> taken_;
  int register_calls_ = 0;
};

}  // namespace pelta::platform
