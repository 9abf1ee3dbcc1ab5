// The desktop traces of a build with the GNOME and KDE ports.
#include "cli/desktop_traces.h"

#include <memory>

#include "platform/gnome/custom_shortcut.h"
#include "platform/kde/kglobalaccel_hotkeys.h"

namespace pelta::cli {

std::vector<app::DesktopTrace> desktop_traces() {
  // The desktop's own schemas and settings store, as the program uses them.
  auto gnome = std::make_shared<platform::gnome::GnomeCustomShortcut>();
  return {
      {"the GNOME keyboard shortcut",
       [gnome]() -> Result<bool> {
         const platform::gnome::CustomShortcutState state = gnome->state();
         return state.available && state.installed;
       },
       [gnome] { return gnome->remove(); }},
      {"the KDE global shortcut",
       [] { return platform::kde::kglobalaccel_action_registered(); },
       []() -> Status {
         auto removed = platform::kde::unregister_kglobalaccel_action();
         if (!removed.ok()) return removed.error();
         return {};
       }},
  };
}

}  // namespace pelta::cli
