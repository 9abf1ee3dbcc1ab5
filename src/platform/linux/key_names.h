// The xkb keysym names of the keys a shortcut may use ("v", "F5",
// "space", "Left"), as sway's bindings and the desktop portal's shortcut
// triggers write them.
#pragma once

#include <optional>
#include <string>

#include "platform/keyboard.h"

namespace pelta::platform {

// The keysym name of `key` (letters in lower case), or nothing when the
// key has none a shortcut can name.
std::optional<std::string> xkb_key_name(VirtualKey key);

}  // namespace pelta::platform
