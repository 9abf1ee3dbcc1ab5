// Watches, in the first seconds after start-up, for a notification area to
// show the tray icon. A desktop without one (stock GNOME has neither a
// StatusNotifierWatcher nor an XEmbed tray) never shows it, and the tray's
// menu with "Quit Pelta" is out of reach: the program then says once, in
// the status notice and in the settings window, how to reach it instead.
//
// Threading: its own thread "tray-watch", which waits through the Clock
// port and reads the Tray port; the destructor stops and joins it.
#pragma once

#include <chrono>
#include <thread>

#include "state/context.h"

namespace pelta::app {

inline constexpr std::chrono::milliseconds kTrayHostWaitMs{5000};
inline constexpr std::chrono::milliseconds kTrayHostPollIntervalMs{100};
inline constexpr const char* kNoTrayNotice =
    "No tray on this desktop: open Pelta with the hotkey; quit from Settings";

// Marks the tray as missing and sets kNoTrayNotice (emitting the status),
// the first time only.
void report_missing_tray(AppContext& ctx);

class TrayHostWatch {
 public:
  // Starts watching the tray built by build_tray.
  explicit TrayHostWatch(AppContext& ctx);
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;
  ~TrayHostWatch();

 private:
  void run(const std::stop_token& stop);

  AppContext& ctx_;
  std::jthread thread_;
};

}  // namespace pelta::app
