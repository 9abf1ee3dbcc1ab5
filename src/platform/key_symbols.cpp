// The virtual-key ↔ keysym table.
#include "platform/key_symbols.h"

#include <utility>

namespace pelta::platform {

namespace {

struct Pair {
  VirtualKey vk;
  KeySym sym;
};

constexpr VirtualKey kVkF1 = 0x70;
constexpr int kFunctionKeyCount = 24;  // F1..F24
constexpr KeySym kSymF1 = 0xffbe;
constexpr VirtualKey kVkNumpad0 = 0x60;
constexpr KeySym kSymKeypad0 = 0xffb0;

// Keys other than letters, digits, F1..F24, the keypad digits and the
// generic modifiers.
constexpr Pair kTable[] = {
    {0x08, 0xff08},      // Backspace
    {0x09, 0xff09},      // Tab
    {0x0D, 0xff0d},      // Return
    {0x13, 0xff13},      // Pause
    {0x14, 0xffe5},      // Caps Lock
    {0x1B, 0xff1b},      // Escape
    {0x20, 0x0020},      // space
    {0x21, 0xff55},      // Page Up
    {0x22, 0xff56},      // Page Down
    {0x23, 0xff57},      // End
    {0x24, 0xff50},      // Home
    {0x25, 0xff51},      // Left
    {0x26, 0xff52},      // Up
    {0x27, 0xff53},      // Right
    {0x28, 0xff54},      // Down
    {0x2C, 0xff61},      // Print
    {0x2D, 0xff63},      // Insert
    {0x2E, 0xffff},      // Delete
    {0x2F, 0xff6a},      // Help
    {0x5B, 0xffeb},      // left Super
    {0x5C, 0xffec},      // right Super
    {0x5D, 0xff67},      // Menu
    {0x5F, 0x1008ff2f},  // XF86Sleep
    {0x6A, 0xffaa},      // KP_Multiply
    {0x6B, 0xffab},      // KP_Add
    {0x6D, 0xffad},      // KP_Subtract
    {0x6E, 0xffae},      // KP_Decimal
    {0x6F, 0xffaf},      // KP_Divide
    {0x90, 0xff7f},      // Num Lock
    {0x91, 0xff14},      // Scroll Lock
    {0xA0, 0xffe1},      // left Shift
    {0xA1, 0xffe2},      // right Shift
    {0xA2, 0xffe3},      // left Control
    {0xA3, 0xffe4},      // right Control
    {0xA4, 0xffe9},      // left Alt
    {0xA5, 0xffea},      // right Alt
    {0xAD, 0x1008ff12},  // XF86AudioMute
    {0xAE, 0x1008ff11},  // XF86AudioLowerVolume
    {0xAF, 0x1008ff13},  // XF86AudioRaiseVolume
    {0xB0, 0x1008ff17},  // XF86AudioNext
    {0xB1, 0x1008ff16},  // XF86AudioPrev
    {0xB2, 0x1008ff15},  // XF86AudioStop
    {0xB3, 0x1008ff14},  // XF86AudioPlay
    {0xBA, 0x003b},      // ;
    {0xBB, 0x003d},      // =
    {0xBC, 0x002c},      // ,
    {0xBD, 0x002d},      // -
    {0xBE, 0x002e},      // .
    {0xBF, 0x002f},      // /
    {0xC0, 0x0060},      // `
    {0xDB, 0x005b},      // [
    {0xDC, 0x005c},      // backslash
    {0xDD, 0x005d},      // ]
    {0xDE, 0x0027},      // '
};

}  // namespace

std::vector<KeySym> keysyms_of(VirtualKey key) {
  if (key >= 'A' && key <= 'Z') return {static_cast<KeySym>(key - 'A' + 'a')};
  if (key >= '0' && key <= '9') return {static_cast<KeySym>(key)};
  if (key >= kVkF1 && key < kVkF1 + kFunctionKeyCount) return {kSymF1 + (key - kVkF1)};
  if (key >= kVkNumpad0 && key <= kVkNumpad0 + 9) return {kSymKeypad0 + (key - kVkNumpad0)};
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
  if (sym >= kSymF1 && sym < kSymF1 + kFunctionKeyCount) {
    return static_cast<VirtualKey>(kVkF1 + (sym - kSymF1));
  }
  if (sym >= kSymKeypad0 && sym <= kSymKeypad0 + 9) {
    return static_cast<VirtualKey>(kVkNumpad0 + (sym - kSymKeypad0));
  }
  for (const Pair& p : kTable) {
    if (p.sym == sym) return p.vk;
  }
  return 0;
}

std::optional<std::string> keysym_name_of(VirtualKey key) {
  if (key >= 'A' && key <= 'Z') return std::string(1, static_cast<char>(key - 'A' + 'a'));
  if (key >= '0' && key <= '9') return std::string(1, static_cast<char>(key));
  if (key >= 0x70 && key <= 0x87) {
    // Appended, not "F" + …: GCC 12 at -O3 warns falsely on the latter.
    std::string name = "F";
    name += std::to_string(key - 0x70 + 1);
    return name;
  }
  static constexpr std::pair<VirtualKey, const char*> kNamed[] = {
      {0x20, "space"},  {0x0D, "Return"}, {0x09, "Tab"},   {0x1B, "Escape"}, {0x2D, "Insert"},
      {0x2E, "Delete"}, {0x24, "Home"},   {0x23, "End"},   {0x21, "Prior"},  {0x22, "Next"},
      {0x25, "Left"},   {0x26, "Up"},     {0x27, "Right"}, {0x28, "Down"}};
  for (const auto& [code, name] : kNamed) {
    if (code == key) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace pelta::platform
