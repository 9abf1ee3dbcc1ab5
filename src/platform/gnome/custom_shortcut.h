// GnomeCustomShortcut: this program's entry among GNOME's custom keyboard
// shortcuts (the media-keys plugin of gnome-settings-daemon), which runs
// "pelta --show-popup" on older GNOME without the global-shortcuts portal.
//
// The entry is one relocatable custom-keybinding at a path of ours, listed
// in the plugin's `custom-keybindings`; add() and remove() touch exactly
// that path and that list item, so the user's other shortcuts stay. Nothing
// is written except by add() and remove(), which the user asks for.
//
// Thread safety: one object per thread (GSettings objects are not shared);
// the settings it writes are process-wide.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "platform/desktop_shortcut.h"
#include "platform/hotkeys.h"

namespace pelta::platform::gnome {

inline constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
inline constexpr const char* kCustomKeybindingSchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
inline constexpr const char* kCustomKeybindingPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pelta-show-popup/";
inline constexpr const char* kCustomShortcutName = "Pelta: show clipboard history";

struct CustomShortcutOptions {
  // A folder with compiled schemas to use alone; "" = the system's.
  std::string schema_dir;
  // A key file to keep the settings in (tests); "" = the desktop's store.
  std::string keyfile;
  // The program the shortcut runs (this executable).
  std::string program = "pelta";
};

// The binding is in GTK syntax ("<Control><Alt>v").
using CustomShortcutState = DesktopShortcutState;

// `accelerator` in GNOME's (GTK's) syntax, "<Super><Shift>v", or nothing
// for a key GNOME cannot bind.
std::optional<std::string> gnome_accelerator(const Accelerator& accelerator);

// The shortcut's command: `program` quoted for a shell, then --show-popup.
std::string show_popup_command_line(const std::string& program);

class GnomeCustomShortcut final : public DesktopShortcut {
 public:
  explicit GnomeCustomShortcut(CustomShortcutOptions options = {});

  CustomShortcutState state() override;
  // Writes our entry (name, command running the program, the trigger) and
  // lists it. Fails when the schema is missing or the key has no name.
  Status add(const Accelerator& accelerator) override;
  // Changes our entry's trigger if it is listed; does nothing otherwise.
  Status rebind(const Accelerator& accelerator);
  // Unlists and clears our entry; the user's others stay. Succeeds when
  // there is nothing to remove.
  Status remove() override;

 private:
  CustomShortcutOptions options_;
};

}  // namespace pelta::platform::gnome
