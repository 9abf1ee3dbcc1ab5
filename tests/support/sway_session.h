// SwaySession: a private headless sway for tests (no GPU, no input
// devices, one 1280x800 output, pixman rendering), with its own runtime
// folder, so parallel test processes never meet. WAYLAND_DISPLAY,
// SWAYSOCK and XDG_RUNTIME_DIR are set in this process's environment for
// its lifetime (DISPLAY is removed: the programs the tests start must use
// Wayland), and HOME and the XDG folders point into its temporary folder,
// with no session bus, so no program started here reaches the user's. sway refuses to run as root:
// as root it runs in a user namespace of its own (unshare --user). It counts as started once its
// IPC answers, not when its socket appears. It is stopped with TERM, then
// KILL after kStopTimeout.
//
// Use one per test process, created before any Wayland connection.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/sway/sway_ipc.h"
#include "support/temp_dir.h"
#include "support/xvfb_session.h"

namespace pelta::testing {

class SwaySession {
 public:
  static constexpr std::chrono::seconds kStartTimeout{30};
  static constexpr std::chrono::seconds kStopTimeout{2};

  SwaySession() {
    const std::string runtime = (dir_.path() / "runtime").string();
    ::mkdir(runtime.c_str(), 0700);
    const std::string config = (dir_.path() / "sway.conf").string();
    write_file(config,
               "output HEADLESS-1 resolution 1280x800\n"
               "xwayland disable\n"
               "default_border none\n");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("WLR_BACKENDS", "headless", 1);
    ::setenv("WLR_RENDERER", "pixman", 1);
    ::setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    ::setenv("WLR_HEADLESS_OUTPUTS", "1", 1);
    for (const char* name :
         {"WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
      ::unsetenv(name);
    }
    const std::string home = dir_.path().string();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    const std::string log = (dir_.path() / "sway.log").string();
    const std::string launcher = ::getuid() == 0 ? "exec unshare --user sway" : "exec sway";
    pid_ = XvfbSession::spawn({"sh", "-c", launcher + " -c '" + config + "' 2>'" + log + "'"});
    if (pid_ <= 0 || !wait_until_ready(runtime)) {
      error_ = "headless sway did not start: " + read_file(log);
      return;
    }
    ok_ = true;
  }
  ~SwaySession() { XvfbSession::stop_child(pid_, kStopTimeout); }
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const TempDir& dir() const { return dir_; }

 private:
  bool wait_until_ready(const std::string& runtime) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string display;
      std::string ipc;
      if (DIR* d = ::opendir(runtime.c_str())) {
        while (dirent* e = ::readdir(d)) {
          const std::string name = e->d_name;
          if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) {
            display = name;
          }
          if (name.rfind("sway-ipc.", 0) == 0) ipc = runtime + "/" + name;
        }
        ::closedir(d);
      }
      if (!display.empty() && !ipc.empty() && platform::sway::SwayIpc(ipc).windows().ok()) {
        ::setenv("WAYLAND_DISPLAY", display.c_str(), 1);
        ::setenv("SWAYSOCK", ipc.c_str(), 1);
        return true;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string error_;
};

}  // namespace pelta::testing
