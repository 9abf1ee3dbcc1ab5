// Key batches as evdev codes for the Wayland keyboards that send them (the
// virtual keyboard, whose keymap is the xkbcommon "us" layout, so Ctrl+V is
// the same keys whatever the user's own layout; KWin's fake input, which
// goes through the session's layout), and the "us" keymap they share.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/keyboard.h"
#include "platform/linux/evdev_codes.h"

namespace pelta::platform::wayland {

// The evdev codes of a whole batch, the unassigned key as
// `unassigned_code`; nothing when any key has no code (a batch goes out
// whole or not at all).
std::optional<std::vector<std::uint32_t>> evdev_codes_of(std::span<const KeyEvent> events,
                                                         std::uint32_t unassigned_code);

// xkbcommon numbers keys 8 above their evdev codes.
inline constexpr std::uint32_t kXkbCodeOffset = 8;

template <typename T, void (*Free)(T*)>
struct XkbFreer {
  void operator()(T* p) const { Free(p); }
};
using ContextPtr = std::unique_ptr<xkb_context, XkbFreer<xkb_context, xkb_context_unref>>;
using KeymapPtr = std::unique_ptr<xkb_keymap, XkbFreer<xkb_keymap, xkb_keymap_unref>>;

// The xkbcommon "us" keymap on evdev codes; null when xkeyboard-config
// is missing.
KeymapPtr compile_us_keymap(xkb_context* context);

// The evdev code of a key `keymap` gives no symbol, or 0 when none.
std::uint32_t spare_code(xkb_keymap* keymap);

// A key code the xkbcommon "us" keymap gives no symbol (pressing it does
// nothing anywhere), or 0 when the keymap cannot be compiled.
std::uint32_t us_keymap_spare_code();

}  // namespace pelta::platform::wayland
