// The commands on the history and the snippets: each takes the db lock for
// its own statements, releases it, then emits "history-changed" when it
// changed rows.
#pragma once

#include "commands/dispatcher.h"

namespace pelta::commands {

void add_storage_commands(Dispatcher& dispatcher);

}  // namespace pelta::commands
