// X11Keyboard: the Keyboard port: held keys from QueryKeymap, batches of
// key events through XTest. A key the current layout lacks (a layout
// without a V key still pastes) is typed on a spare keycode remapped to its
// keysym; the remapping stays until the next batch so the receiving
// application reads the key with the mapping it was typed under.
//
// Thread safety: every method may be called from any thread; batches are
// serialised and sent in one flush.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/keyboard.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

class X11Keyboard final : public Keyboard {
 public:
  static Result<std::unique_ptr<X11Keyboard>> Create(const std::string& display);
  ~X11Keyboard() override;

  bool can_tell_held_keys() const override { return true; }
  bool is_key_held(VirtualKey key) override;
  std::size_t send_batch(std::span<const KeyEvent> events) override;
  std::string refusal_reason() override { return "The X server refused the paste keystrokes."; }

 private:
  explicit X11Keyboard(std::unique_ptr<XConnection> conn) : conn_(std::move(conn)) {}
  void restore_spare();  // REQUIRES: mutex_ held

  std::mutex mutex_;
  std::unique_ptr<XConnection> conn_;
  std::uint8_t remapped_ = 0;  // spare keycode currently remapped, or 0
  std::uint8_t remapped_width_ = 0;
};

}  // namespace pelta::platform::x11
