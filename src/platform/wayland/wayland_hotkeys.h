// WaylandHotkeys: the Hotkeys port where a Wayland client cannot grab
// keys. Under sway the shortcut becomes a binding set over sway's IPC
// ("bindsym --no-repeat … exec PELTA --show-popup"): sway runs the program
// again, and the running instance shows its popup, so no press reaches
// this port's handler. Elsewhere registration fails with the command the
// user can bind in the desktop's own keyboard settings.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/hotkeys.h"
#include "platform/wayland/sway_ipc.h"

namespace pelta::platform::wayland {

// The command line a desktop binds to open the popup.
std::string show_popup_command(const std::string& program);

class WaylandHotkeys final : public Hotkeys {
 public:
  // `program` is this program's path (what the binding runs).
  WaylandHotkeys(std::optional<SwayIpc> sway, std::string program);
  ~WaylandHotkeys() override;

  // Who carries the shortcut here ("sway"), or "" when the user must.
  std::string binder() const { return sway_ ? "sway" : ""; }

  void set_handler(HotkeyHandler handler) override;
  Status register_hotkey(const Accelerator& accelerator) override;
  void unregister_all() override;

 private:
  std::optional<SwayIpc> sway_;
  std::string program_;
  std::mutex mutex_;
  HotkeyHandler handler_;
  std::optional<std::string> bound_;  // the combination sway holds for us
};

}  // namespace pelta::platform::wayland
