// The desktop's Autostart: launch at sign-in as the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/com.pelta.app.desktop (default ~/.config),
// which runs the program with "--autostart". The older product's entry is
// hoardly.desktop beside it. Inside a Flatpak sandbox the program counts as
// packaged and asks the background portal instead.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/autostart.h"

namespace pelta::platform::gtk {

inline constexpr char kAutostartEntryName[] = "com.pelta.app.desktop";
inline constexpr char kLegacyAutostartEntryName[] = "hoardly.desktop";

struct XdgAutostartOptions {
  // The program the entry starts; empty: the running executable.
  std::filesystem::path executable;
  // The user's configuration folder; empty: $XDG_CONFIG_HOME when it is an
  // absolute path, else ~/.config.
  std::filesystem::path config_home;
  // A sandbox is recognised by this file or by FLATPAK_ID being set.
  std::filesystem::path flatpak_info = "/.flatpak-info";
};

// The program a process runs, read from its /proc link; for a program
// replaced on disk since it started, the path it was started from. Empty
// when the link can't be read.
std::filesystem::path ExecutablePath(const std::filesystem::path& proc_exe_link = "/proc/self/exe");

// Thread-safe: every call works on the files alone.
std::unique_ptr<Autostart> CreateXdgAutostart(XdgAutostartOptions options = {});

}  // namespace pelta::platform::gtk
