// The commands of the application shell: status and consent, the hotkey,
// the popup and the settings window, running applications and app info.
#pragma once

#include "commands/dispatcher.h"

namespace pelta::commands {

void add_app_commands(Dispatcher& dispatcher);

}  // namespace pelta::commands
