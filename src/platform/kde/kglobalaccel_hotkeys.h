// KGlobalAccelHotkeys: the Hotkeys port on KDE Plasma without the
// GlobalShortcuts portal: the shortcut is an action of this program's
// component in kglobalaccel (org.kde.kglobalaccel on the session bus,
// inside KWin on Wayland), which sees every key on the desktop and
// announces the action's press and release as signals of the component.
// When the user gives the action another key in KDE's settings,
// kglobalaccel announces the action's new keys: the first one an
// Accelerator can hold goes to the change handler (unless the key this
// port set is still among them); a removed shortcut or keys without an
// Accelerator are logged and otherwise ignored.
//
// Threads: the thread "kglobalaccel" receives the signals and hands each
// press, release and change to `post_to_ui` (the handlers run where that
// puts them); every method may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/result.h"
#include "platform/hotkeys.h"

namespace pelta::platform::kde {

// The key code Qt (and so kglobalaccel) gives `accelerator`: the Qt key
// with the Qt modifier bits; nothing when Qt has no name for the key.
std::optional<int> qt_key_code(const Accelerator& accelerator);
// The reverse of qt_key_code: the accelerator of a Qt key code (key and
// modifier bits), nothing when no Accelerator holds it (an unknown key, the
// keypad or group-switch modifier).
std::optional<Accelerator> accelerator_of_qt_key(int code);

// This program's action as kglobalaccel keeps it (also between sessions),
// for removing it with the rest of the user's traces. Without a session bus
// or kglobalaccel on it both answer false at once: nothing to remove.
// True iff kglobalaccel knows the action.
Result<bool> kglobalaccel_action_registered();
// Unregisters the action: true when kglobalaccel had it.
Result<bool> unregister_kglobalaccel_action();

class KGlobalAccelHotkeys final : public Hotkeys {
 public:
  using PostToUi = std::function<void(std::function<void()>)>;

  // True iff a session bus is configured and org.kde.kglobalaccel has an
  // owner on it.
  static bool Offered();
  // Registers this program's component with kglobalaccel and starts
  // listening for its action. `post_to_ui` empty: presses are handled on
  // the listening thread.
  static Result<std::unique_ptr<KGlobalAccelHotkeys>> Create(PostToUi post_to_ui);
  ~KGlobalAccelHotkeys() override;

  void set_handler(HotkeyHandler handler) override;
  void set_change_handler(HotkeyChangeHandler handler) override;
  Status register_hotkey(const Accelerator& accelerator) override;
  void unregister_all() override;

  struct State;

 private:
  explicit KGlobalAccelHotkeys(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace pelta::platform::kde
