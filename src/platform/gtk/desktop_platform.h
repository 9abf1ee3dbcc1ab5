// The desktop program's platform: the session's ports (platform/session
// plans and builds them) with the GTK shell, tray and autostart, run as a
// single-instance GtkApplication. No GTK, X11 or Wayland type crosses this
// header.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/media_scheme.h"
#include "platform/platform.h"

namespace pelta::platform {

struct DesktopOptions {
  // The application id that keeps one instance per session bus.
  std::string application_id = "com.pelta.app";
  // A PEM file of roots the update download trusts besides the system's
  // (test builds only); empty: the system's roots alone.
  std::string extra_roots;
  // This program's path: what a Wayland desktop runs for the shortcut.
  std::string program;
  // The data folder (the desktop portal's restore token is kept there);
  // empty: nothing is kept.
  std::filesystem::path data_dir;
  // This start asks for the popup (--show-popup): a running instance shows
  // it; a first instance shows it once started.
  bool show_popup = false;
  // This start ends the running instance (--quit) and starts nothing.
  bool quit = false;
};

class DesktopPlatform {
 public:
  virtual ~DesktopPlatform() = default;

  // Where the media scheme queues its requests (the media request pool);
  // set once the database is open.
  virtual void set_media_submit(MediaSubmit submit) = 0;
  // True when the X11 ports run in a Wayland session (through XWayland).
  virtual bool xwayland() const = 0;
  // Shows the popup (UI thread); what --show-popup asks of the first
  // instance, from its own start or from a later one. Set before run().
  virtual void set_show_popup(std::function<void()> show_popup) = 0;
  // Ends the program as its "Quit Pelta" does (UI thread); what --quit asks
  // of the first instance from a later start. Set before run().
  virtual void set_quit(std::function<void()> quit) = 0;

  // Runs the main loop. Only the first instance builds the ports (X11
  // connections and threads, tray, autostart, the popup); `start` then runs
  // once on the UI thread with them (0 to keep running, else the exit
  // status) and `second_start` whenever another copy is started. A second
  // instance builds nothing, hands over to the first and returns 0. A
  // --quit start with no first instance sets `error` to one line and
  // returns 1, starting nothing. When the ports can't be built, sets
  // `error` to one line and returns 1.
  // Returns the process's exit status.
  virtual int run(std::function<int(Platform&)> start, std::function<void()> second_start,
                  std::string* error) = 0;
};

// Probes the session and plans its ports (platform/session/port_plan.h is
// the one place that chooses), then starts GTK on the windowing system the
// plan names. The ports themselves are built in the first instance only,
// once it started. When no backend can run here returns nullptr and sets
// `error` to one line saying why.
std::unique_ptr<DesktopPlatform> CreateDesktopPlatform(const DesktopOptions& options,
                                                       std::string* error);

}  // namespace pelta::platform
