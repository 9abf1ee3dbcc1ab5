// BackendPorts: the ports one desktop backend (X11, Wayland, …) supplies to
// the GTK shell, with the object that owns them, and the facts about the
// session it runs in. No GTK, X11 or Wayland type crosses this header.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/desktop_shortcut.h"
#include "platform/hotkeys.h"
#include "platform/keyboard.h"
#include "platform/listener_host.h"
#include "platform/session.h"

namespace pelta::platform {

struct BackendPorts {
  std::shared_ptr<void> owner;
  Clipboard* clipboard = nullptr;
  ListenerHost* listener_host = nullptr;
  Desktop* desktop = nullptr;
  Keyboard* keyboard = nullptr;
  Hotkeys* hotkeys = nullptr;
  SessionInfo session;
  // The shortcut in the desktop's own settings, where it has one.
  DesktopShortcut* desktop_shortcut = nullptr;
  // Runs a window's focus-loss report once the backend has handed on every
  // hotkey press already queued (X11: the popup's own grab); none reports at once.
  std::function<void(std::function<void()>)> focus_loss_gate;
  // The activation token of the hotkey press being handled, for showing
  // the popup with focus (the desktop portal's shortcuts; "" when the press
  // carried none). Read it on the UI thread from the hotkey's handler. Null
  // where the hotkey is the backend's own.
  std::function<std::string()> activation_token;
};

using PostToUi = std::function<void(std::function<void()>)>;

}  // namespace pelta::platform
