// The calls a test web module's shell received, one line each ("show_window
// popup"), kept by the test program so the module it loads can add to them.
#pragma once

#include <string>
#include <vector>

// Defined in the test program and exported to the module it loads.
std::vector<std::string>& recorded_shell_calls();
