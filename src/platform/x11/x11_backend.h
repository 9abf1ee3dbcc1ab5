// X11Backend: the X11 ports of the desktop backend (Clipboard,
// ListenerHost, Desktop, Keyboard, Hotkeys) on one X display, for the
// platform factory that combines them with the GTK ports. Includes no X11
// header.
//
// Threads: the backend starts one thread of its own, "x11-selection"
// (follows the clipboard owner and serves the program's clipboard writes),
// and one for hotkeys, "x11-hotkeys" (owns the key grabs and reads the key
// presses). Hotkey presses are handed to `post_to_ui` as a task; the GTK
// shell passes a function that queues the task on its main loop (for
// example through g_main_context_invoke), so the Hotkeys handler runs on
// the UI thread as the port requires. Without `post_to_ui` the handler runs
// on "x11-hotkeys" (tests). The ListenerHost's loop runs on whichever
// thread calls run() (the core's "clipboard-monitor").
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/hotkeys.h"
#include "platform/keyboard.h"
#include "platform/listener_host.h"

namespace pelta::platform::x11 {

struct X11Options {
  // X display name; "" uses $DISPLAY.
  std::string display;
  // Runs a task on the UI thread (see above); may be empty.
  std::function<void(std::function<void()>)> post_to_ui;
  // The clipboard's fetch_settle(): kPipedReaderSettle where the readers
  // may be Wayland programs behind XWayland's bridge.
  std::chrono::milliseconds fetch_settle = std::chrono::milliseconds::zero();
};

class X11Backend {
 public:
  // Connects to the display and starts the backend's threads. The error
  // text says what is missing ("cannot connect to the X display :1", …).
  static Result<std::unique_ptr<X11Backend>> Create(X11Options options);
  ~X11Backend();

  Clipboard& clipboard();
  ListenerHost& listener_host();
  Desktop& desktop();
  Keyboard& keyboard();
  Hotkeys& hotkeys();

  // Hands on every hotkey event the server sent before this call, then
  // runs `then` through `post_to_ui` behind them (see X11Hotkeys).
  void after_pending_hotkey_events(std::function<void()> then);

  struct Parts;
  // For the backend's own tests (declared in x11_parts.h).
  Parts& parts() { return *parts_; }

 private:
  explicit X11Backend(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace pelta::platform::x11
