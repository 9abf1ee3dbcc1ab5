// Hotkeys port: one system-wide keyboard shortcut at a time, registered
// with the desktop, and the callback for its presses.
//
// Thread safety: register_hotkey() and unregister_all() may be called from
// any thread (the backend carries them to the UI thread and waits for the
// outcome). The pressed handler is called on the UI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "platform/keyboard.h"

namespace pelta::platform {

// Modifier bits of an accelerator.
inline constexpr std::uint32_t kModControl = 1u << 0;
inline constexpr std::uint32_t kModAlt = 1u << 1;
inline constexpr std::uint32_t kModShift = 1u << 2;
inline constexpr std::uint32_t kModSuper = 1u << 3;  // Win / Super / Command

// A shortcut: modifier bits and one key (a virtual-key code: 'A'..'Z',
// '0'..'9', 0x70.. for F1.., arrows 0x25..0x28, space 0x20, …).
struct Accelerator {
  std::uint32_t modifiers = 0;
  VirtualKey key = 0;
  bool operator==(const Accelerator&) const = default;
};

// A held key repeats: after its press the desktop sends kRepeated (one per
// auto-repeat) until the one kReleased.
enum class HotkeyState { kPressed, kRepeated, kReleased };

using HotkeyHandler = std::function<void(const Accelerator& accelerator, HotkeyState state)>;

// A desktop's later answer to a registration: ok once the shortcut is bound,
// else the component's reason (for example that the user declined it).
using HotkeyOutcomeHandler =
    std::function<void(const Accelerator& accelerator, const Status& outcome)>;

// The user moved this program's shortcut to `accelerator` in the desktop's
// own settings.
using HotkeyChangeHandler = std::function<void(const Accelerator& accelerator)>;

class Hotkeys {
 public:
  virtual ~Hotkeys() = default;

  // Installs the handler of presses and releases of registered shortcuts.
  virtual void set_handler(HotkeyHandler handler) = 0;

  // Installs the handler of answers that come after register_hotkey()
  // returned. It is called on the UI thread, once per accepted request,
  // and never for a request an unregister_all() or a later registration
  // withdrew. Desktops that answer at once never call it.
  virtual void set_outcome_handler(HotkeyOutcomeHandler handler) { (void)handler; }

  // Installs the handler of changes the user made to this program's
  // shortcut in the desktop's own settings (the desktop already binds the
  // new key). It is called on the UI thread, with keys a backend can
  // express as an Accelerator only: a removed shortcut or a key without
  // an Accelerator is not reported. Desktops without such settings never
  // call it.
  virtual void set_change_handler(HotkeyChangeHandler handler) { (void)handler; }

  // Registers `accelerator` system-wide. The error text is the component's
  // reason (for example "the combination is taken by another application",
  // or that the key cannot be grabbed: one keysyms_of() in
  // platform/key_symbols.h does not know). A desktop that asks the user
  // first (a dialog of its own) accepts the request here and answers
  // through the outcome handler, so no caller waits for a person.
  virtual Status register_hotkey(const Accelerator& accelerator) = 0;

  // Unregisters every shortcut this program registered. Never fails.
  virtual void unregister_all() = 0;
};

}  // namespace pelta::platform
