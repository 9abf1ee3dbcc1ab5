// The concrete ports an X11Backend owns, for the backend itself and its
// tests (which reach the test hooks of each part).
#pragma once

#include <memory>

#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_listener_host.h"

namespace pelta::platform::x11 {

struct X11Backend::Parts {
  std::unique_ptr<X11Clipboard> clipboard;
  std::unique_ptr<X11ListenerHost> listener_host;
  std::unique_ptr<X11Desktop> desktop;
  std::unique_ptr<X11Keyboard> keyboard;
  std::unique_ptr<X11Hotkeys> hotkeys;
};

}  // namespace pelta::platform::x11
