// DesktopShortcut port: a keyboard shortcut kept in the desktop's own
// settings that runs "pelta --show-popup", for desktops that let no
// program take a key itself (GNOME without the global-shortcuts portal).
// Written only when the user asks (add), removed the same way (remove).
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <string>

#include "base/result.h"
#include "platform/hotkeys.h"

namespace pelta::platform {

struct DesktopShortcutState {
  bool available = false;  // the desktop's settings can hold the shortcut
  bool installed = false;  // ours is there
  std::string binding;     // its trigger as the desktop writes it
  std::string reason;      // why not available, for the user
  // What the hotkey is here now, for the settings window's list of what
  // works on this desktop ("GNOME shortcut <Ctrl><Alt>v").
  std::string summary;
  bool operator==(const DesktopShortcutState&) const = default;
};

class DesktopShortcut {
 public:
  virtual ~DesktopShortcut() = default;

  virtual DesktopShortcutState state() = 0;
  // Writes our shortcut with `accelerator` as its trigger, replacing ours
  // if it is there. The error says why the desktop could not take it.
  virtual Status add(const Accelerator& accelerator) = 0;
  // Removes ours, leaving the user's other shortcuts. Succeeds when there
  // is nothing to remove.
  virtual Status remove() = 0;
};

}  // namespace pelta::platform
