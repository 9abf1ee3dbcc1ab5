// VirtualKeyboard: the Keyboard port over zwp_virtual_keyboard_v1: one
// virtual keyboard on the first seat for the program's life, with an
// xkbcommon "us" keymap on evdev codes of its own (Ctrl+V, Shift+Insert
// and Left are the same keys whatever layout the user types with). It
// keeps its own connection; a batch goes out in one flush and counts as
// inserted once the compositor answered the round trip after it without
// a protocol error.
//
// Wayland lets no client read the physical key state: is_key_held()
// answers false for every key, so the paste's wait for released
// modifiers ends at once and only the focus settle time remains (the
// compositor applies this keyboard's own modifiers to its keys, not the
// ones the user still holds).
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

  bool is_key_held(VirtualKey key) override;
  std::size_t send_batch(std::span<const KeyEvent> events) override;
  std::string refusal_reason() override { return "The compositor refused the paste keystrokes."; }

 private:
  struct State;
  explicit VirtualKeyboard(std::unique_ptr<State> state);
  std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace pelta::platform::wayland
