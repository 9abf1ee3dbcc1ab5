// Virtual keys and the X keysyms they stand for: the one table that says
// which keys a desktop can grab or type, shared by the X11 backend (which
// looks the keysyms up in the keyboard layout) and the fake backend (which
// refuses the same keys the real one cannot grab).
//
// Keysyms are plain numbers of the X protocol's key names (XK_Print,
// XF86XK_AudioPlay …), so this file needs no X11 header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace pelta::platform {

using KeySym = std::uint32_t;
inline constexpr KeySym kNoSymbol = 0;

// The keysyms a virtual key stands for (left and right for the generic
// modifiers), or none when it has no X equivalent.
std::vector<KeySym> keysyms_of(VirtualKey key);

// The X keysym name of a key a desktop's shortcut settings can name
// ("a", "5", "F12", "space", "Prior"), as sway bindings and GTK
// accelerators write it; nothing for other keys.
std::optional<std::string> keysym_name_of(VirtualKey key);

// The virtual key of a keysym (case-insensitive for letters), or 0.
VirtualKey virtual_key_of(KeySym keysym);

}  // namespace pelta::platform
