// VirtualKeyboard: the Keyboard port over zwp_virtual_keyboard_v1: one
// virtual keyboard on the first seat for the program's life, with an
// xkbcommon "us" keymap on evdev codes of its own (Ctrl+V, Shift+Insert
// and Left are the same keys whatever layout the user types with). It
// keeps its own connection; a batch goes out in one flush and counts as
// inserted once the compositor answered the round trip after it without
// a protocol error.
//
// Wayland lets no client read the physical key state: it cannot tell
// held keys (can_tell_held_keys() is false), so the paste gives the
// user's modifiers a fixed time to come up (the compositor applies this
// keyboard's own modifiers to its keys, but the target may still see the
// ones the user holds on the next key it reads).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "platform/keyboard.h"

namespace pelta::platform::wayland {

class VirtualKeyboard final : public Keyboard {
 public:
  // Connects to `display` ("" = $WAYLAND_DISPLAY) and creates the
  // keyboard. Fails when the compositor has no virtual-keyboard manager
  // or refuses this client one.
  static Result<std::unique_ptr<VirtualKeyboard>> Create(const std::string& display);
  ~VirtualKeyboard() override;

  std::size_t send_batch(std::span<const KeyEvent> events) override;
  std::string refusal_reason() override { return "The compositor refused the paste keystrokes."; }

 private:
  struct State;
  explicit VirtualKeyboard(std::unique_ptr<State> state);
  std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace pelta::platform::wayland
