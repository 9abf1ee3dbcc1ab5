// The parts behind WaylandBackend, for the backend's own tests.
#pragma once

#include <memory>

#include "platform/wayland/selection_watch.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_backend.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/wayland/wayland_hotkeys.h"
#include "platform/wayland/wayland_listener_host.h"

namespace pelta::platform::wayland {

// A keyboard that inserts nothing, for compositors without a virtual one.
struct WaylandBackend::Parts {
  std::unique_ptr<SelectionWatch> selection;
  std::unique_ptr<WaylandClipboard> clipboard;
  std::unique_ptr<WaylandListenerHost> listener_host;
  std::unique_ptr<WaylandDesktop> desktop;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Hotkeys> hotkeys;
  WaylandSession session;
};

}  // namespace pelta::platform::wayland
