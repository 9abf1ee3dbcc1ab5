// The start-up routine: from the data folder to the running program, in a
// fixed order. It runs once, on the UI thread, after the shell has created
// its windows.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/data_dir_lock.h"
#include "app/tray_host_watch.h"
#include "capture/listener.h"
#include "media/media_pool.h"
#include "state/context.h"

namespace pelta::updates {
class Updates;
}

namespace pelta::app {

struct StartupOptions {
  std::optional<std::filesystem::path> data_dir;  // --data-dir
  bool autostart = false;                         // started with --autostart
  // The desktop steps: popup handler, theme, tray, hotkey, clipboard
  // listener and the settings window. pelta-cli runs without them.
  bool desktop = true;
  // The hourly retention thread. Tests that drive the core by hand, and
  // pelta-cli, run without it.
  bool retention_thread = true;
  // The update state, registered before start-up (null: none). The daily
  // thread "updates" starts when it is supported and `update_thread` is set.
  updates::Updates* updates = nullptr;
  bool update_thread = true;
};

// The running program: the state and the context handed to every handler.
struct RunningApp {
  // The data folder held shared (declared first: released last).
  DataDirLock in_use;
  std::unique_ptr<AppState> state;
  std::unique_ptr<AppContext> context;
  // Answers the media scheme's requests (desktop starts only); the shell
  // calls media->submit(). Stops before the state its reads use goes away.
  std::unique_ptr<media::MediaRequestPool> media;
  // Says once when no notification area shows the tray (desktop starts only).
  std::unique_ptr<TrayHostWatch> tray_watch;
  // The "clipboard-monitor" thread (desktop starts only). Declared last so
  // it stops before the state it uses goes away.
  std::unique_ptr<capture::ClipboardListener> listener;
};

// Either the running program, or the exit status the process must end with
// (1 after the fatal database box; 2 when start-up failed otherwise) and,
// when the data folder was the problem, the sentence the program prints on
// standard error (there is no log to write it to).
struct StartupResult {
  std::unique_ptr<RunningApp> app;
  int exit_status = 0;
  std::string error;
};

StartupResult run_startup(platform::Platform& platform, const StartupOptions& options);

inline constexpr const char* kFatalCaption = "Pelta can't start";

}  // namespace pelta::app
