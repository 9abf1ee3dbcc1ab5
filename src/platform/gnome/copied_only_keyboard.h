// CopiedOnlyKeyboard: the Keyboard port of a session that lets this
// program type nothing (GNOME on Wayland without the remote-desktop
// portal): every batch is refused, so the core keeps a pasted item on the
// clipboard and tells the user to press the paste keys themselves.
//
// Thread safety: stateless; any thread.
#pragma once

#include "platform/keyboard.h"

namespace pelta::platform::gnome {

class CopiedOnlyKeyboard final : public Keyboard {
 public:
  // Held keys cannot be read here: none counts as held.
  bool is_key_held(VirtualKey key) override;
  // Returns 0: nothing is inserted.
  std::size_t send_batch(std::span<const KeyEvent> events) override;
};

}  // namespace pelta::platform::gnome
