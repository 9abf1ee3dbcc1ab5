// "log_ui_error": a fault the front end caught while drawing a window, written
// to the program's log as one line.
#pragma once

#include <cstddef>

#include "commands/dispatcher.h"

namespace pelta::commands {

// The most bytes of the front end's message that reach the log; a longer one
// is cut at a character boundary and ends in "…".
inline constexpr std::size_t kMaxUiErrorBytes = 2048;

void add_ui_error_command(Dispatcher& dispatcher);

}  // namespace pelta::commands
