// X11Hotkeys: the Hotkeys port: passive key grabs on the root window, one
// for every combination of NumLock, CapsLock and ScrollLock so the shortcut
// works whatever lock is on. A grab another client holds (BadAccess) is the
// "taken" error. The thread "x11-hotkeys" reads the presses and releases on
// the port's own connection and hands each to `post_to_ui` (see
// x11_backend.h), which runs the handler on the UI thread. The connection
// asks XKB for detectable auto-repeat, so a held key sends presses without
// releases; every press after the first is reported as kRepeated.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

inline constexpr const char* kHotkeyTakenReason = "the combination is taken by another application";

class X11Hotkeys final : public Hotkeys {
 public:
  using PostToUi = std::function<void(std::function<void()>)>;
  static Result<std::unique_ptr<X11Hotkeys>> Create(const std::string& display, PostToUi post);
  ~X11Hotkeys() override;

  void set_handler(HotkeyHandler handler) override;
  Status register_hotkey(const Accelerator& accelerator) override;
  void unregister_all() override;

  // Hands every key event the server sent to this connection before the
  // call to `post_to_ui`, then posts `then` behind them. The popup's focus
  // loss goes through here: the hotkey's own grab takes the focus away at
  // the press, and the press must be handled before the loss is. Never
  // called from the handler itself.
  void after_pending_events(std::function<void()> then);

 private:
  struct Grab {
    Accelerator accelerator;
    std::uint8_t keycode;
    std::uint16_t modifiers;  // without lock bits
  };
  X11Hotkeys(std::unique_ptr<XConnection> conn, PostToUi post);
  void run();
  std::vector<std::uint16_t> lock_variants();
  void ungrab(const Grab& grab);  // REQUIRES: mutex_ held
  // Hands the queued key events on. REQUIRES: dispatch_mutex_ held.
  void dispatch_queued();
  void post(std::function<void()> task);

  std::unique_ptr<XConnection> conn_;
  PostToUi post_;
  int wake_fd_ = -1;
  std::thread thread_;

  // Held by whichever thread reads events off the connection, so each
  // event is handed on once and in order.
  std::mutex dispatch_mutex_;
  std::vector<std::uint8_t> held_keycodes_;  // guarded by dispatch_mutex_
  std::atomic<bool> forget_held_{false};     // set by unregister_all()

  std::mutex mutex_;
  HotkeyHandler handler_;
  std::vector<Grab> grabs_;
  bool stop_ = false;
};

}  // namespace pelta::platform::x11
