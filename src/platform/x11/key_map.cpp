// Keyboard mapping lookups.
#include "platform/x11/key_map.h"

#include <algorithm>
#include <utility>

namespace pelta::platform::x11 {

// Takes one snapshot of the server's keyboard mapping and answers lookups from it in both
// directions. The table is flat: each keycode from min_ to max_ has a row of per_keycode_ symbols.
// When the request fails, per_keycode_ stays 0 and the lookups find nothing. A later layout change
// needs a new object.
KeyMapping::KeyMapping(XConnection& conn) {
  const xcb_setup_t* setup = xcb_get_setup(conn.get());
  min_ = setup->min_keycode;
  max_ = setup->max_keycode;
  ReplyPtr<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
      conn.get(),
      xcb_get_keyboard_mapping(conn.get(), min_, static_cast<std::uint8_t>(max_ - min_ + 1)),
      nullptr));
  if (!reply) return;
  per_keycode_ = reply->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  syms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
}

KeySym KeyMapping::keysym_of(xcb_keycode_t keycode) const {
  if (keycode < min_ || keycode > max_ || per_keycode_ == 0) return kNoSymbol;
  return syms_[static_cast<std::size_t>(keycode - min_) * per_keycode_];
}

std::vector<xcb_keycode_t> KeyMapping::keycodes_of(KeySym keysym) const {
  std::vector<xcb_keycode_t> out;
  if (per_keycode_ == 0) return out;
  for (int code = min_; code <= max_; ++code) {
    // With min_ 8 and 4 symbols per keycode, the row of keycode 10 starts at index 8.
    const std::size_t base = static_cast<std::size_t>(code - min_) * per_keycode_;
    // The first two columns: the plain and the shifted symbol.
    for (std::size_t col = 0; col < std::min<std::size_t>(2, per_keycode_); ++col) {
      KeySym s = syms_[base + col];
      // Letters are compared in lower case, so a caller must ask for 'a'; 'A' matches nothing.
      if (s >= 'A' && s <= 'Z') s += 'a' - 'A';
      if (s == keysym) {
        out.push_back(static_cast<xcb_keycode_t>(code));
        break;
      }
    }
  }
  return out;
}

xcb_keycode_t KeyMapping::spare_keycode() const {
  // Searches from the top down; a keycode is spare only when its whole row is empty.
  for (int code = max_; code >= min_ && per_keycode_ > 0; --code) {
    const std::size_t base = static_cast<std::size_t>(code - min_) * per_keycode_;
    if (std::all_of(syms_.begin() + static_cast<std::ptrdiff_t>(base),
                    syms_.begin() + static_cast<std::ptrdiff_t>(base + per_keycode_),
                    [](KeySym s) { return s == kNoSymbol; })) {
      return static_cast<xcb_keycode_t>(code);
    }
  }
  return 0;
}

}  // namespace pelta::platform::x11
