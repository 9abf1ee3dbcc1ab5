// PortEnv: what the shared port contract tests need from a backend: its
// ports, the UI thread its hotkey presses are handed to, and a way to act
// as the user and as another application. The fake backend provides one;
// the X11 backend under Xvfb (a helper process owning the selection) and
// the Wayland backend on headless sway and on KWin provide theirs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/hotkeys.h"
#include "platform/keyboard.h"
#include "platform/listener_host.h"

namespace pelta::platform::testing {

class PortEnv {
 public:
  virtual ~PortEnv() = default;
  virtual Clipboard& clipboard() = 0;
  virtual Clock& clock() = 0;
  virtual ListenerHost& listener_host() = 0;
  virtual Desktop& desktop() = 0;
  virtual Keyboard& keyboard() = 0;
  // Its presses go to the UI thread (ui_thread()).
  virtual Hotkeys& hotkeys() = 0;
  virtual std::thread::id ui_thread() const = 0;

  // Another application replaces the clipboard with `formats`.
  virtual void OtherAppCopies(
      std::vector<std::pair<FormatId, std::vector<std::uint8_t>>> formats) = 0;
  // Another application keeps the clipboard open for `duration` from now.
  virtual void OtherAppHolds(std::chrono::milliseconds duration) = 0;
  // Lets time pass for timers (advances a fake clock, sleeps on a real one).
  virtual void Wait(std::chrono::milliseconds duration) = 0;
  // Blocks until the listener loop has handled everything pending.
  virtual void SettleListener() = 0;
  // Another client kills the display connection that owns the listener
  // window `window` (XKillClient on X11).
  virtual void KillListenerWindow(WindowId window) = 0;
  // False when no other client can take the listener's connection away
  // (Wayland: the compositor has no request for it).
  virtual bool CanKillListenerWindow() const { return true; }
  // The user presses and releases `accelerator` on the keyboard.
  virtual void UserPresses(const Accelerator& accelerator) = 0;
  // Another application makes `accelerator` its own shortcut.
  virtual void OtherAppTakes(const Accelerator& accelerator) = 0;
  // Another application opens a top-level window; returns it once the
  // desktop lists it (kNoWindow, with a failure, when it never does).
  virtual WindowId OtherAppOpensWindow() = 0;
  // The application closes `window`, which OtherAppOpensWindow() gave.
  virtual void OtherAppClosesWindow(WindowId window) = 0;
  // The machine wakes from sleep (logind's PrepareForSleep(false) on
  // Linux). Needs a listener window made after the env.
  virtual void MachineResumes() = 0;
};

struct PortEnvFactory {
  std::string name;
  std::function<std::unique_ptr<PortEnv>()> make;
};

}  // namespace pelta::platform::testing
