// ManualHotkeys: the Hotkeys port of a desktop that lets no program set a
// shortcut and offers no service that could (a Wayland compositor without
// IPC or portal): every registration fails with the command the user binds
// in the desktop's own keyboard settings, which starts the program again,
// and the running instance shows its popup.
//
// Thread safety: const after construction; any thread.
#pragma once

#include <string>
#include <utility>

#include "platform/hotkeys.h"

namespace pelta::platform {

class ManualHotkeys final : public Hotkeys {
 public:
  // `command`: what to bind ("/usr/bin/pelta --show-popup").
  explicit ManualHotkeys(std::string command) : command_(std::move(command)) {}

  // No press ever reaches this port.
  void set_handler(HotkeyHandler) override {}
  Status register_hotkey(const Accelerator&) override {
    return MakeError("this desktop lets no program set a shortcut; bind \"" + command_ +
                     "\" in its keyboard settings");
  }
  void unregister_all() override {}

 private:
  const std::string command_;
};

}  // namespace pelta::platform
