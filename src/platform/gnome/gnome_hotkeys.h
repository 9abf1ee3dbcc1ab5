// GnomeHotkeys: the Hotkeys port of GNOME on Wayland without the
// global-shortcuts portal. GNOME lets no program take a key: the shortcut
// is our custom keybinding in GNOME's keyboard settings (added from the
// settings window), which starts "pelta --show-popup"; the running
// instance then shows its popup, so no press reaches this port.
//
// Thread safety: any thread.
#pragma once

#include "platform/gnome/custom_shortcut.h"
#include "platform/hotkeys.h"

namespace pelta::platform::gnome {

// What register_hotkey() says while our shortcut is not in GNOME's
// settings.
inline constexpr const char* kAddShortcutReason =
    "GNOME lets no program set a shortcut: add it with “Add GNOME shortcut” in Pelta's "
    "settings";

class GnomeHotkeys final : public Hotkeys {
 public:
  // `shortcut` outlives this object.
  explicit GnomeHotkeys(GnomeCustomShortcut& shortcut);

  void set_handler(HotkeyHandler handler) override;
  // Succeeds when our shortcut is in GNOME's settings (its trigger follows
  // `accelerator`); fails with kAddShortcutReason (or why GNOME's settings
  // can't hold it) otherwise.
  Status register_hotkey(const Accelerator& accelerator) override;
  // Leaves GNOME's settings alone: only the user's button removes ours.
  void unregister_all() override;

 private:
  GnomeCustomShortcut& shortcut_;
};

}  // namespace pelta::platform::gnome
