// Keyboard port: polling of physical key state and injection of batches of
// key events, with Windows virtual-key codes.
//
// Thread safety: every method may be called from any thread. A batch is
// delivered as one unit: the user's own typing cannot interleave inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pelta::platform {

// A Windows virtual-key code; backends map them to their own key codes.
using VirtualKey = std::uint16_t;

inline constexpr VirtualKey kVkShift = 0x10;    // generic Shift
inline constexpr VirtualKey kVkControl = 0x11;  // generic Ctrl
inline constexpr VirtualKey kVkLeft = 0x25;     // Left arrow
inline constexpr VirtualKey kVkV = 0x56;        // letter V
inline constexpr VirtualKey kVkLWin = 0x5B;
inline constexpr VirtualKey kVkRWin = 0x5C;
inline constexpr VirtualKey kVkLShift = 0xA0;
inline constexpr VirtualKey kVkRShift = 0xA1;
inline constexpr VirtualKey kVkLControl = 0xA2;
inline constexpr VirtualKey kVkRControl = 0xA3;
inline constexpr VirtualKey kVkLMenu = 0xA4;       // left Alt
inline constexpr VirtualKey kVkRMenu = 0xA5;       // right Alt
inline constexpr VirtualKey kVkUnassigned = 0xE8;  // a key no application acts on

// One key event: a press (`up` false) or a release (`up` true).
struct KeyEvent {
  VirtualKey key = 0;
  bool up = false;
  bool operator==(const KeyEvent&) const = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // True iff is_key_held() reads the physical key state (X11). Where it
  // cannot (Wayland lets no client read it; a portal or a keyboard that
  // types nothing neither), is_key_held() answers false for every key and
  // the caller must not take that as "released".
  virtual bool can_tell_held_keys() const { return false; }
  // Returns true iff `key` is physically held down right now; false for
  // every key where can_tell_held_keys() is false.
  virtual bool is_key_held(VirtualKey /*key*/) { return false; }
  // False for a keyboard that types nothing here (the desktop lets this
  // program type no keys): a paste then waits for no modifiers, since no
  // key of ours could meet them.
  virtual bool types_keys() const { return true; }

  // Sends `events` as one batch into the focused window's input stream.
  // Returns how many events were inserted (fewer than events.size() when
  // the system refused some or all of them).
  virtual std::size_t send_batch(std::span<const KeyEvent> events) = 0;
  // Why the last batch that inserted fewer events than asked was refused,
  // as one sentence for the user ("Paste keys aren't allowed on this
  // desktop."); empty where the backend knows no more than that.
  virtual std::string refusal_reason() { return {}; }
};

}  // namespace pelta::platform
