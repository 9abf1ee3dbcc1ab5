// Facts about processes read from /proc, the same for every Linux desktop
// backend: a process's image path and its integrity level (the effective
// user: root counts as high, everyone else as medium).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace pelta::platform {

// The full path of `pid`'s executable (UTF-8, invalid bytes replaced),
// without the " (deleted)" the kernel adds after an update; nothing when
// unreadable or `pid` is 0.
std::optional<std::string> linux_process_image_path(ProcessId pid);
// `pid`'s integrity level, or nothing when its status cannot be read.
std::optional<std::uint32_t> linux_process_integrity_level(ProcessId pid);
// This process's integrity level.
std::uint32_t linux_own_integrity_level();

}  // namespace pelta::platform
