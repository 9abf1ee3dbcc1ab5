// The full command table of the program.
#include "commands/registry.h"

#include "commands/app_commands.h"
#include "commands/settings_commands.h"
#include "commands/storage_commands.h"
#include "commands/ui_error_command.h"
#include "commands/update_commands.h"

namespace pelta::commands {

// Registers five groups of commands on one dispatcher; a name may stand in only one of them,
// because Dispatcher::add ends the program at a second registration.
void add_all_commands(Dispatcher& dispatcher) {
  add_storage_commands(dispatcher);
  add_settings_commands(dispatcher);
  add_app_commands(dispatcher);
  add_update_commands(dispatcher);
  add_ui_error_command(dispatcher);
}

}  // namespace pelta::commands
