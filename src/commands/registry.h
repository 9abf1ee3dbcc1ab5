// Every command the front end can call, registered on one dispatcher.
#pragma once

#include "commands/dispatcher.h"

namespace pelta::commands {

void add_all_commands(Dispatcher& dispatcher);

}  // namespace pelta::commands
