// CopiedOnlyKeyboard: the Keyboard port of a session that lets this program
// type nothing (a Wayland compositor without a virtual keyboard, GNOME
// without the remote-desktop portal): every batch is refused, so the core
// keeps a pasted item on the clipboard and tells the user to press the
// paste keys themselves.
//
// Thread safety: const after construction; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "platform/keyboard.h"

namespace pelta::platform {

inline constexpr const char* kNoPasteKeysReason =
    "This desktop doesn't let Pelta type the paste keys.";
// Where KWin did not grant its fake input to this program.
inline constexpr const char* kKwinRefusedPasteKeysReason =
    "KWin didn't grant Pelta its fake input, so it can't type the paste keys (KWin grants it to "
    "the installed Pelta only).";

class CopiedOnlyKeyboard final : public Keyboard {
 public:
  // `reason`: why this desktop lets the program type nothing, as the popup
  // tells the user.
  explicit CopiedOnlyKeyboard(std::string reason = kNoPasteKeysReason)
      : reason_(std::move(reason)) {}
  bool types_keys() const override { return false; }
  // Inserts nothing.
  std::size_t send_batch(std::span<const KeyEvent>) override { return 0; }
  std::string refusal_reason() override { return reason_; }

 private:
  const std::string reason_;
};

}  // namespace pelta::platform
