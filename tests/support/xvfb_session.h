// XvfbSession: a private X session for tests: Xvfb on a display it picks
// itself (-displayfd, so parallel tests never collide), the openbox window
// manager (EWMH: active window, client lists, work area), and a session
// D-Bus daemon with the private configuration tests/support/session-bus.conf
// (no service is started on demand, so services installed on the machine
// stay out of the tests). DISPLAY and DBUS_SESSION_BUS_ADDRESS are set in
// this process's environment for its lifetime, so child programs (xclip,
// xdotool) and toolkits find them, and so are a temporary HOME with its XDG
// folders and the C.UTF-8 locale. Everything is stopped (and the temporary
// home removed) when it goes.
//
// Use one per test process: construct it first (before any X connection),
// check ok(), then run the test. scripts/with-xvfb.sh gives a shell command
// the same session.
//
// Every child dies with the thread that started it (PR_SET_PDEATHSIG), so
// a test that crashes leaves no X server, window manager or bus behind
// holding the test runner's output pipe. Start children from a thread
// that lives as long as they should (the test's main thread).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace pelta::testing {

class XvfbSession {
 public:
  // How long the X server, the window manager and the bus get to start.
  static constexpr std::chrono::seconds kStartTimeout{30};

  explicit XvfbSession(bool window_manager = true) {
    isolate_environment();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      fail("pipe failed");
      return;
    }
    ::fcntl(fds[1], F_SETFD, 0);  // Xvfb writes the display number here
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset"});
    ::close(fds[1]);
    std::string number = read_line(fds[0]);
    ::close(fds[0]);
    if (xvfb_ <= 0 || number.empty()) {
      fail("Xvfb did not start");
      return;
    }
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    start_bus();
    if (window_manager) {
      wm_ = spawn({"openbox", "--sm-disable"});
      if (!wait_for_window_manager()) {
        fail("openbox did not start");
        return;
      }
    }
    ok_ = true;
  }
  ~XvfbSession() {
    for (pid_t pid : {wm_, bus_, xvfb_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    if (!home_root_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(home_root_, ignored);
    }
  }
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }
  // The session's running children: Xvfb, the bus and the window manager.
  std::vector<pid_t> children() const {
    std::vector<pid_t> pids;
    for (pid_t pid : {xvfb_, bus_, wm_}) {
      if (pid > 0) pids.push_back(pid);
    }
    return pids;
  }

  // Starts a private session bus (tests/support/session-bus.conf) and sets
  // DBUS_SESSION_BUS_ADDRESS; returns its pid, or -1 when it did not start.
  static pid_t start_session_bus() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    ::fcntl(fds[1], F_SETFD, 0);
    const pid_t bus = spawn({"dbus-daemon", std::string("--config-file=") + PELTA_TEST_BUS_CONFIG,
                             "--nofork", "--print-address=" + std::to_string(fds[1])});
    ::close(fds[1]);
    const std::string address = read_line(fds[0]);
    ::close(fds[0]);
    if (address.empty()) return -1;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return bus;
  }

  // Stops a child: TERM, then KILL when it is still there after `grace`.
  static void stop_child(pid_t pid, std::chrono::milliseconds grace) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Runs a program with the session's environment, its output to
  // /dev/null, killed when the calling thread ends; returns its pid (-1
  // when the program is not found or cannot start).
  static pid_t spawn(const std::vector<std::string>& argv) {
    // Everything the child needs is prepared here: between fork and exec
    // it only makes system calls.
    const std::string path = find_program(argv.at(0));
    if (path.empty()) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the line above took effect.
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execve(path.c_str(), args.data(), environ);
    ::_exit(127);
  }

 private:
  void fail(const std::string& what) { error_ = what; }

  // A home and XDG folders of the session's own, and a fixed locale: the
  // toolkits read settings, themes and font caches from there and write
  // their caches there, never into the user's home, and nothing depends
  // on the machine's language. No accessibility bus is looked for.
  void isolate_environment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelta-xhome-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    home_root_ = pattern;
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "run"},
    };
    for (const auto& [variable, folder] : folders) {
      const std::filesystem::path path = home_root_ / folder;
      std::error_code ignored;
      std::filesystem::create_directories(path, ignored);
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
      ::setenv(variable, path.c_str(), 1);
    }
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
  }

  // `name` itself when it holds a slash, else its first executable match
  // on $PATH; "" when there is none.
  static std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = ::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
      const std::string candidate = dir + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
      start = end + 1;
    }
    return {};
  }

  static std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

  void start_bus() { bus_ = start_session_bus(); }

  // The window manager is up once it set _NET_SUPPORTING_WM_CHECK on the root.
  bool wait_for_window_manager() {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      bool up = false;
      if (!xcb_connection_has_error(c)) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (atom != nullptr) {
          auto* prop = xcb_get_property_reply(
              c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
          up = prop != nullptr && xcb_get_property_value_length(prop) == 4;
          std::free(prop);
          std::free(atom);
        }
      }
      xcb_disconnect(c);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::filesystem::path home_root_;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  pid_t bus_ = -1;
  std::string display_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace pelta::testing
