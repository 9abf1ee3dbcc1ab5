// GnomeHotkeys: the hotkey as GNOME's custom keybinding.
#include "platform/gnome/gnome_hotkeys.h"

#include <utility>

namespace pelta::platform::gnome {

GnomeHotkeys::GnomeHotkeys(GnomeCustomShortcut& shortcut) : shortcut_(shortcut) {}

void GnomeHotkeys::set_handler(HotkeyHandler) {}

Status GnomeHotkeys::register_hotkey(const Accelerator& accelerator) {
  const CustomShortcutState state = shortcut_.state();
  if (!state.available) return MakeError(state.reason);
  if (!state.installed) return MakeError(kAddShortcutReason);
  // The user added our shortcut: a new hotkey moves its trigger along.
  return shortcut_.rebind(accelerator);
}

void GnomeHotkeys::unregister_all() {}

}  // namespace pelta::platform::gnome
