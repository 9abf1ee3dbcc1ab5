// KwinSession: a private KWin (kwin_wayland --virtual: no GPU, no input
// devices, one 1280x800 output, no XWayland) for tests, with its own
// runtime folder, temporary HOME and XDG folders, and a session bus of
// its own (tests/support/session-bus.conf: nothing installed on the
// machine starts on demand). WAYLAND_DISPLAY, XDG_RUNTIME_DIR and
// DBUS_SESSION_BUS_ADDRESS are set in this process's environment for its
// lifetime; DISPLAY is removed.
//
// KWin offers its restricted interfaces (fake input, plasma window
// management) only to a program whose installed .desktop file lists them
// in X-KDE-Wayland-Interfaces, found by the Exec line's program path: the
// session installs such a file for this test program before KWin starts.
//
// The packaged kwin_wayland carries a file capability (cap_sys_resource)
// that a container may refuse to exec: a plain copy (cp drops the
// capability) runs instead. KWin counts as started once it has run the
// program it was given to start with the session (it does so only after
// its Wayland globals exist), not when its socket appears. It is stopped
// with TERM, then KILL after kStopTimeout.
//
// Use one per test process, created before any Wayland connection.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/xvfb_session.h"

namespace pelta::testing {

class KwinSession {
 public:
  static constexpr std::chrono::seconds kStartTimeout{30};
  static constexpr std::chrono::seconds kStopTimeout{2};
  static constexpr const char* kInstalledKwin = "/usr/bin/kwin_wayland";
  static constexpr const char* kSocketName = "pelta-kwin";
  // The restricted interfaces this test program asks KWin for.
  static constexpr const char* kGrantedInterfaces =
      "org_kde_kwin_fake_input,org_kde_plasma_window_management";

  KwinSession() {
    if (::access(kInstalledKwin, X_OK) != 0) {
      error_ = std::string(kInstalledKwin) + " is not installed (apt-get install kwin-wayland)";
      return;
    }
    const std::string home = dir_.path().string();
    const std::string runtime = home + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char* name : {"WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION"}) {
      ::unsetenv(name);
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    install_desktop_file(home + "/data/applications");
    bus_ = XvfbSession::start_session_bus();
    if (bus_ <= 0) {
      error_ = "the private session bus did not start";
      return;
    }
    const std::string kwin = home + "/kwin_wayland";
    std::error_code ec;
    std::filesystem::copy_file(kInstalledKwin, kwin, ec);
    if (ec) {
      error_ = "cannot copy kwin_wayland: " + ec.message();
      return;
    }
    ::chmod(kwin.c_str(), 0755);
    ready_ = home + "/ready";
    log_ = home + "/kwin.log";
    kwin_ = XvfbSession::spawn({"sh", "-c",
                                "exec '" + kwin + "' --virtual --no-lockscreen --socket " +
                                    kSocketName + " --width 1280 --height 800 \"touch '" + ready_ +
                                    "'\" 2>'" + log_ + "'"});
    if (kwin_ <= 0 || !wait_until_ready()) {
      error_ = "kwin_wayland --virtual did not start: " + read_file(log_);
      return;
    }
    ::setenv("WAYLAND_DISPLAY", kSocketName, 1);
    ok_ = true;
  }
  ~KwinSession() {
    XvfbSession::stop_child(kwin_, kStopTimeout);
    XvfbSession::stop_child(bus_, kStopTimeout);
  }
  KwinSession(const KwinSession&) = delete;
  KwinSession& operator=(const KwinSession&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const TempDir& dir() const { return dir_; }

 private:
  // The .desktop file naming this program (its real path: KWin compares
  // the Exec program's canonical path with the client's executable).
  static void install_desktop_file(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    write_file(folder + "/com.pelta.test.desktop",
               "[Desktop Entry]\nType=Application\nName=Pelta test\nExec=" + self +
                   " %u\nX-KDE-Wayland-Interfaces=" + kGrantedInterfaces + "\n");
  }

  bool wait_until_ready() {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(ready_)) return true;
      int status = 0;
      if (::waitpid(kwin_, &status, WNOHANG) == kwin_) {
        kwin_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempDir dir_;
  pid_t kwin_ = -1;
  pid_t bus_ = -1;
  bool ok_ = false;
  std::string ready_;
  std::string log_;
  std::string error_;
};

}  // namespace pelta::testing
