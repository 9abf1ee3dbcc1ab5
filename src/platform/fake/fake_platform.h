// FakePlatform: every fake port, wired together like a real desktop
// (clipboard changes notify the listener window; the shell's windows live
// on the fake desktop; a hotkey's press takes the focus from the shell's
// focused window, as X11's key grab does), and the Platform aggregate over
// them.
#pragma once

#include <memory>

#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/fake_http.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_listener_host.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_tray.h"
#include "platform/platform.h"

namespace pelta::platform {

// Owns the fakes; not copyable or movable because `platform` refers to
// them. Thread safety is that of each fake (all are thread-safe).
struct FakePlatform {
  FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  FakeClock clock;
  FakeClipboard clipboard{clock};
  FakeListenerHost listener_host{clock};
  FakeDesktop desktop{clock};
  FakeKeyboard keyboard{clock};
  FakeHotkeys hotkeys;
  FakeTray tray;
  FakeAutostart autostart;
  FakeShell shell{desktop};
  FakeHttp http;

  Platform platform{clock,   clipboard, listener_host, desktop, keyboard,
                    hotkeys, tray,      autostart,     shell,   http};
};

// A fake desktop with one 1920 × 1080 monitor at 96 DPI (work area
// 1920 × 1040), an empty clipboard and no application windows.
std::unique_ptr<FakePlatform> CreateFakePlatform();

}  // namespace pelta::platform
