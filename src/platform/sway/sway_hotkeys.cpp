// SwayHotkeys: sway bindings.
#include "platform/sway/sway_hotkeys.h"

namespace pelta::platform::sway {

SwayHotkeys::SwayHotkeys(SwayIpc sway, std::string program)
    : sway_(std::move(sway)), program_(std::move(program)) {}

// The binding lives in sway, not in this process, so it has to be removed before sway_ is
// destroyed.
SwayHotkeys::~SwayHotkeys() { unregister_all(); }

void SwayHotkeys::set_handler(HotkeyHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

Status SwayHotkeys::register_hotkey(const Accelerator& accelerator) {
  const std::optional<std::string> combo = sway_key_combo(accelerator);
  if (!combo) return MakeError("sway has no name for this key");
  // The path goes into a command sway hands to a shell: only a plain one.
  const std::optional<std::string> program = sway_safe_word(program_);
  if (!program) return MakeError("the program's path holds characters sway's binding can't take");
  std::lock_guard lock(mutex_);
  // A press makes sway start the program with --show-popup; handler_ is not called from here. With
  // --no-repeat, holding the key down starts it once.
  Status bound =
      sway_.run_command("bindsym --no-repeat " + *combo + " exec " + *program + " --show-popup");
  if (!bound.ok()) return bound;
  // Recorded only after sway accepted the binding, so unregister_all never unbinds a refused
  // combo.
  bound_ = *combo;
  return {};
}

void SwayHotkeys::unregister_all() {
  std::lock_guard lock(mutex_);
  if (!bound_) return;
  (void)sway_.run_command("unbindsym " + *bound_);
  // Forgotten even if the unbind failed, so a later call does nothing.
  bound_.reset();
}

}  // namespace pelta::platform::sway
