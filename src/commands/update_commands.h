// Registration of the updater's commands: "get_update_status",
// "check_for_updates", "install_update" and "dismiss_update_notice".
#pragma once

#include "commands/dispatcher.h"

namespace pelta::commands {

void add_update_commands(Dispatcher& dispatcher);

}  // namespace pelta::commands
