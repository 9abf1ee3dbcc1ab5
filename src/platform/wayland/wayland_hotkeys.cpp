// WaylandHotkeys: sway bindings.
#include "platform/wayland/wayland_hotkeys.h"

namespace pelta::platform::wayland {

// Sets the popup shortcut as a sway binding and takes it back. register_hotkey turns the key and
// the program's path into words sway accepts, sends one bindsym command and keeps the combination
// in bound_, from which unregister_all builds the matching unbindsym.
std::string show_popup_command(const std::string& program) { return program + " --show-popup"; }

WaylandHotkeys::WaylandHotkeys(std::optional<SwayIpc> sway, std::string program)
    : sway_(std::move(sway)), program_(std::move(program)) {}

WaylandHotkeys::~WaylandHotkeys() { unregister_all(); }

void WaylandHotkeys::set_handler(HotkeyHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

Status WaylandHotkeys::register_hotkey(const Accelerator& accelerator) {
  if (!sway_) {
    return MakeError("this desktop lets no program set a shortcut; bind \"" +
                     show_popup_command(program_) + "\" in its keyboard settings");
  }
  const std::optional<std::string> combo = sway_key_combo(accelerator);
  if (!combo) return MakeError("sway has no name for this key");
  // The path goes into a command sway hands to a shell: only a plain one.
  const std::optional<std::string> program = sway_safe_word(program_);
  if (!program) return MakeError("the program's path holds characters sway's binding can't take");
  std::lock_guard lock(mutex_);
  Status bound =
      sway_->run_command("bindsym --no-repeat " + *combo + " exec " + show_popup_command(*program));
  if (!bound.ok()) return bound;
  // Recorded only once sway has accepted the binding, so a refused one leaves nothing new to undo.
  bound_ = *combo;
  return {};
}

void WaylandHotkeys::unregister_all() {
  std::lock_guard lock(mutex_);
  // Without a binding this does nothing, so the destructor may follow an explicit call without a
  // second unbindsym.
  if (!sway_ || !bound_) return;
  (void)sway_->run_command("unbindsym " + *bound_);
  bound_.reset();
}

}  // namespace pelta::platform::wayland
