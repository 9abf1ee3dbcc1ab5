// Platform: the set of ports one desktop backend supplies. The core reaches
// the desktop only through these references; a backend factory
// (CreateFakePlatform, CreateX11GtkPlatform, …) owns the implementations.
#pragma once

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
};

}  // namespace pelta::platform
