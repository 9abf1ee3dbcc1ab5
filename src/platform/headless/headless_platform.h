// HeadlessPlatform: the ports of a program that runs without a desktop
// (pelta-cli). The desktop ports refuse every request with a sentence that
// says so ("pelta-cli has no desktop: …") instead of pretending it was done;
// the clock and HTTPS are the caller's real ones.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pelta::platform {

class Autostart;
class Clipboard;
class Desktop;
class Hotkeys;
class Keyboard;
class ListenerHost;
class Shell;
class Tray;

// The sentence a desktop port answers with: "pelta-cli has no desktop: "
// followed by `what` ("it can't use the clipboard.").
std::string no_desktop_text(std::string_view what);

// Owns the refusing ports; `clock` and `http` must outlive it. Not copyable
// or movable because `platform` refers to the ports. Every port is
// stateless apart from its handlers and safe from any thread, except the
// shell's run_on_ui_thread(), which runs the task at once on the calling
// thread (the program's only thread acts as its UI thread).
struct HeadlessPlatform {
  HeadlessPlatform(Clock& clock, Http& http);
  ~HeadlessPlatform();
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  std::unique_ptr<Clipboard> clipboard;
  std::unique_ptr<ListenerHost> listener_host;
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Hotkeys> hotkeys;
  std::unique_ptr<Tray> tray;
  std::unique_ptr<Autostart> autostart;
  // Has no windows; its message boxes are written to standard error.
  std::unique_ptr<Shell> shell;

  Platform platform;
};

}  // namespace pelta::platform
