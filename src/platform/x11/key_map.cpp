// The virtual-key table and keyboard mapping lookups.
#include "platform/x11/key_map.h"

#include <algorithm>
#include <utility>

namespace pelta::platform::x11 {

namespace {

struct Pair {
  VirtualKey vk;
  KeySym sym;
};

constexpr Pair kTable[] = {
    {0x08, 0xff08}, {0x09, 0xff09}, {0x0D, 0xff0d}, {0x13, 0xff13}, {0x14, 0xffe5}, {0x1B, 0xff1b},
    {0x20, 0x0020}, {0x21, 0xff55}, {0x22, 0xff56}, {0x23, 0xff57}, {0x24, 0xff50}, {0x25, 0xff51},
    {0x26, 0xff52}, {0x27, 0xff53}, {0x28, 0xff54}, {0x2D, 0xff63}, {0x2E, 0xffff}, {0x5B, 0xffeb},
    {0x5C, 0xffec}, {0x5D, 0xff67}, {0x90, 0xff7f}, {0x91, 0xff14}, {0xA0, 0xffe1}, {0xA1, 0xffe2},
    {0xA2, 0xffe3}, {0xA3, 0xffe4}, {0xA4, 0xffe9}, {0xA5, 0xffea}, {0xBA, 0x003b}, {0xBB, 0x003d},
    {0xBC, 0x002c}, {0xBD, 0x002d}, {0xBE, 0x002e}, {0xBF, 0x002f}, {0xC0, 0x0060}, {0xDB, 0x005b},
    {0xDC, 0x005c}, {0xDD, 0x005d}, {0xDE, 0x0027},
};

}  // namespace

std::vector<KeySym> keysyms_of(VirtualKey key) {
  if (key >= 'A' && key <= 'Z') return {static_cast<KeySym>(key - 'A' + 'a')};
  if (key >= '0' && key <= '9') return {static_cast<KeySym>(key)};
  if (key >= 0x70 && key <= 0x87) return {static_cast<KeySym>(0xffbe + (key - 0x70))};  // F1..F24
  if (key >= 0x60 && key <= 0x69) return {static_cast<KeySym>(0xffb0 + (key - 0x60))};  // keypad
  switch (key) {
    case 0x10:
      return {0xffe1, 0xffe2};  // Shift
    case 0x11:
      return {0xffe3, 0xffe4};  // Control
    case 0x12:
      return {0xffe9, 0xffea};  // Alt
    default:
      break;
  }
  for (const Pair& p : kTable) {
    if (p.vk == key) return {p.sym};
  }
  return {};
}

VirtualKey virtual_key_of(KeySym sym) {
  if (sym >= 'a' && sym <= 'z') return static_cast<VirtualKey>(sym - 'a' + 'A');
  if (sym >= 'A' && sym <= 'Z') return static_cast<VirtualKey>(sym);
  if (sym >= '0' && sym <= '9') return static_cast<VirtualKey>(sym);
  if (sym >= 0xffbe && sym <= 0xffbe + 23) return static_cast<VirtualKey>(0x70 + (sym - 0xffbe));
  if (sym >= 0xffb0 && sym <= 0xffb9) return static_cast<VirtualKey>(0x60 + (sym - 0xffb0));
  for (const Pair& p : kTable) {
    if (p.sym == sym) return p.vk;
  }
  return 0;
}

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
    const std::size_t base = static_cast<std::size_t>(code - min_) * per_keycode_;
    // The first two columns: the plain and the shifted symbol.
    for (std::size_t col = 0; col < std::min<std::size_t>(2, per_keycode_); ++col) {
      KeySym s = syms_[base + col];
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
