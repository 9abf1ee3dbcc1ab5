// Windows virtual-key codes → Linux evdev key codes, for every way of
// typing keys on Linux by code: the Wayland virtual keyboard (whose keymap
// is the xkbcommon "us" layout on evdev codes) and the RemoteDesktop
// portal's keycode events.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace pelta::platform {

// The evdev code of `key`, or nothing when the key has none (0xE8, the
// unassigned key, is handled by the keyboard: it uses a code the keymap
// leaves empty).
std::optional<std::uint32_t> evdev_code_of(VirtualKey key);

}  // namespace pelta::platform
