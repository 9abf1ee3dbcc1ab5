// The keycodes of the current keyboard layout that produce a keysym (the
// virtual-key table itself is platform/key_symbols.h).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/key_symbols.h"
#include "platform/keyboard.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

// The current keyboard mapping of a connection.
class KeyMapping {
 public:
  explicit KeyMapping(XConnection& conn);
  // Keycodes that produce `keysym` in their first column.
  std::vector<xcb_keycode_t> keycodes_of(KeySym keysym) const;
  KeySym keysym_of(xcb_keycode_t keycode) const;
  // A keycode without any keysym (free to remap), or 0.
  xcb_keycode_t spare_keycode() const;
  std::uint8_t per_keycode() const { return per_keycode_; }

 private:
  xcb_keycode_t min_ = 0;
  xcb_keycode_t max_ = 0;
  std::uint8_t per_keycode_ = 0;
  std::vector<KeySym> syms_;
};

}  // namespace pelta::platform::x11
