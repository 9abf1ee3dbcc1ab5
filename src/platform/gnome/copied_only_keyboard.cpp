// CopiedOnlyKeyboard: refuses every key batch.
#include "platform/gnome/copied_only_keyboard.h"

namespace pelta::platform::gnome {

bool CopiedOnlyKeyboard::is_key_held(VirtualKey) { return false; }

std::size_t CopiedOnlyKeyboard::send_batch(std::span<const KeyEvent>) { return 0; }

}  // namespace pelta::platform::gnome
