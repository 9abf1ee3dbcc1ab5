// SwayHotkeys: the Hotkeys port under sway, where a Wayland client cannot
// grab keys. The shortcut becomes a binding set over sway's IPC
// ("bindsym --no-repeat … exec PELTA --show-popup"): sway runs the program
// again, and the running instance shows its popup, so no press reaches
// this port's handler.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/hotkeys.h"
#include "platform/sway/sway_ipc.h"

namespace pelta::platform::sway {

class SwayHotkeys final : public Hotkeys {
 public:
  // `program` is this program's path (what the binding runs).
  SwayHotkeys(SwayIpc sway, std::string program);
  ~SwayHotkeys() override;

  void set_handler(HotkeyHandler handler) override;
  Status register_hotkey(const Accelerator& accelerator) override;
  void unregister_all() override;

 private:
  SwayIpc sway_;
  std::string program_;
  std::mutex mutex_;
  HotkeyHandler handler_;
  std::optional<std::string> bound_;  // the combination sway holds for us
};

}  // namespace pelta::platform::sway
