// FakeInputKeyboard: the Keyboard port over KWin's org_kde_kwin_fake_input,
// for KWin sessions, which offer no virtual keyboard to ordinary clients.
// KWin offers the interface only to a program whose installed .desktop
// file lists it in X-KDE-Wayland-Interfaces (data/com.pelta.app.desktop
// does), and takes its keys once the program authenticated. Keys go out
// as evdev codes through KWin's own keyboard, so the session's layout
// applies (Ctrl+V is the V key's position in that layout, as a person
// pressing it would get). It keeps its own connection; a batch goes out
// in one flush and counts as inserted once KWin answered the round trip
// after it without a protocol error.
//
// Wayland lets no client read the physical key state: it cannot tell
// held keys (can_tell_held_keys() is false), so the paste gives the
// user's modifiers a fixed time to come up. Unlike the virtual
// keyboard's, these keys share KWin's modifier state: a modifier the user
// still holds applies to them.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "platform/keyboard.h"

namespace pelta::platform::kde {

class FakeInputKeyboard final : public Keyboard {
 public:
  // Connects to `display` ("" = $WAYLAND_DISPLAY), binds fake input and
  // authenticates. Fails when KWin does not offer it to this program.
  static Result<std::unique_ptr<FakeInputKeyboard>> Create(const std::string& display);
  ~FakeInputKeyboard() override;

  std::size_t send_batch(std::span<const KeyEvent> events) override;
  std::string refusal_reason() override { return "The compositor refused the paste keystrokes."; }

 private:
  struct State;
  explicit FakeInputKeyboard(std::unique_ptr<State> state);
  std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace pelta::platform::kde
