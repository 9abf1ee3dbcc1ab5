// The virtual-key → evdev table.
#include "platform/linux/evdev_codes.h"

#include <linux/input-event-codes.h>

#include <array>
#include <utility>

namespace pelta::platform {

namespace {

// Letters in alphabetical order and digits 1..9, 0 as evdev numbers them.
constexpr std::array<std::uint32_t, 26> kLetters = {
    KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
// Indexed by the digit's value, so KEY_0 comes first although evdev numbers it after KEY_9.
constexpr std::array<std::uint32_t, 10> kDigits = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                                   KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
constexpr std::array<std::uint32_t, 12> kFunctionKeys = {KEY_F1, KEY_F2,  KEY_F3,  KEY_F4,
                                                         KEY_F5, KEY_F6,  KEY_F7,  KEY_F8,
                                                         KEY_F9, KEY_F10, KEY_F11, KEY_F12};

// The side-neutral modifiers 0x10, 0x11 and 0x12 give the left-hand key, the same code as 0xA0,
// 0xA2 and 0xA4. The table therefore can't be inverted to a single virtual key.
constexpr std::pair<VirtualKey, std::uint32_t> kTable[] = {
    {0x08, KEY_BACKSPACE}, {0x09, KEY_TAB},        {0x0D, KEY_ENTER},    {0x10, KEY_LEFTSHIFT},
    {0x11, KEY_LEFTCTRL},  {0x12, KEY_LEFTALT},    {0x1B, KEY_ESC},      {0x20, KEY_SPACE},
    {0x21, KEY_PAGEUP},    {0x22, KEY_PAGEDOWN},   {0x23, KEY_END},      {0x24, KEY_HOME},
    {0x25, KEY_LEFT},      {0x26, KEY_UP},         {0x27, KEY_RIGHT},    {0x28, KEY_DOWN},
    {0x2D, KEY_INSERT},    {0x2E, KEY_DELETE},     {0x5B, KEY_LEFTMETA}, {0x5C, KEY_RIGHTMETA},
    {0xA0, KEY_LEFTSHIFT}, {0xA1, KEY_RIGHTSHIFT}, {0xA2, KEY_LEFTCTRL}, {0xA3, KEY_RIGHTCTRL},
    {0xA4, KEY_LEFTALT},   {0xA5, KEY_RIGHTALT},
};

}  // namespace

std::optional<std::uint32_t> evdev_code_of(VirtualKey key) {
  // A table is needed because evdev numbers letters by keyboard row: KEY_Q is 16 but KEY_A is 30,
  // so adding an offset to KEY_A would give wrong keys.
  if (key >= 'A' && key <= 'Z') return kLetters[key - 'A'];
  if (key >= '0' && key <= '9') return kDigits[key - '0'];
  // 0x74 - 0x70 = 4 selects KEY_F5. The array's size sets the upper bound, so 0x7B (F12) is the
  // last match and 0x7C falls through to an empty result.
  if (key >= 0x70 && key < 0x70 + kFunctionKeys.size()) return kFunctionKeys[key - 0x70];
  for (const auto& [vk, code] : kTable) {
    if (vk == key) return code;
  }
  return std::nullopt;
}

}  // namespace pelta::platform
