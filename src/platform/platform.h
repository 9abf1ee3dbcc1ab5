// Platform: the set of ports one desktop backend supplies. The core reaches
// the desktop only through these references; a backend factory
// (CreateFakePlatform, CreateX11GtkPlatform, …) owns the implementations.
#pragma once

#include "platform/session.h"

namespace pelta::platform {

class Clock;
class Clipboard;
class ListenerHost;
class Desktop;
class Keyboard;
class Hotkeys;
class Tray;
class Autostart;
class Shell;
class Http;
class DesktopShortcut;

struct Platform {
  Clock& clock;
  Clipboard& clipboard;
  ListenerHost& listener_host;
  Desktop& desktop;
  Keyboard& keyboard;
  Hotkeys& hotkeys;
  Tray& tray;
  Autostart& autostart;
  Shell& shell;
  Http& http;
  // What the session is and what works in it (the defaults: plain X11).
  SessionInfo session = {};
  // The shortcut in the desktop's own settings, where the desktop has one
  // to offer instead of a hotkey (GNOME); null elsewhere.
  DesktopShortcut* desktop_shortcut = nullptr;
};

}  // namespace pelta::platform
