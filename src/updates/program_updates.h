// The update state of a running program, put together from its settings,
// its Http port and the installation it runs from.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/platform.h"
#include "updates/build_config.h"
#include "updates/update_state.h"

namespace pelta::updates {

// Supported only when the settings name an endpoint and a key, the program
// is not packaged (sandbox) and `executable` lies in an updatable
// installation; otherwise every check does nothing.
std::unique_ptr<Updates> make_program_updates(platform::Platform& platform,
                                              const BuildUpdateSettings& settings,
                                              const std::filesystem::path& executable,
                                              RestartHook restart);

}  // namespace pelta::updates
