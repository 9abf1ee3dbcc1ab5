// The virtual-key → keysym name table.
#include "platform/linux/key_names.h"

#include <utility>

namespace pelta::platform {

// Names a virtual key by computing letters, digits and function keys from their code ranges and
// looking up the rest in a small table; a key found in neither gives nothing.
std::optional<std::string> xkb_key_name(VirtualKey key) {
  if (key >= 'A' && key <= 'Z') return std::string(1, static_cast<char>(key - 'A' + 'a'));
  if (key >= '0' && key <= '9') return std::string(1, static_cast<char>(key));
  // 0x87 - 0x70 + 1 = 24, so the range runs from F1 to F24.
  if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x70 + 1);
  static constexpr std::pair<VirtualKey, const char*> kNamed[] = {
      {0x20, "space"},  {0x0D, "Return"}, {0x09, "Tab"},   {0x1B, "Escape"}, {0x2D, "Insert"},
      {0x2E, "Delete"}, {0x24, "Home"},   {0x23, "End"},   {0x21, "Prior"},  {0x22, "Next"},
      {0x25, "Left"},   {0x26, "Up"},     {0x27, "Right"}, {0x28, "Down"}};
  for (const auto& [code, name] : kNamed) {
    if (code == key) return name;
  }
  return std::nullopt;
}

}  // namespace pelta::platform
