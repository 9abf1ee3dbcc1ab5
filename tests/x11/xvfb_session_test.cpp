// The test session's children die with the test: a test process that
// crashes while its session runs leaves no Xvfb, window manager or bus
// behind. The session is private: its bus starts no installed service, and
// its home, XDG folders and locale are its own.
#include "support/xvfb_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace pelta::testing {
namespace {

// Generous: a loaded 2-core machine under a sanitizer.
constexpr std::chrono::seconds kGoneTimeout{30};

// True when `pid` has ended: no such process, or one that only waits to
// be reaped (a container's first process may never reap it).
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto paren = line.rfind(')');
  return paren == std::string::npos || line.substr(paren + 2, 1) == "Z";
}

TEST(XvfbSessionTest, ChildrenDieWithACrashedTestProcess) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Forked before this process starts any thread, so the child may run
  // ordinary code.
  const pid_t test_process = ::fork();
  ASSERT_GE(test_process, 0);
  if (test_process == 0) {
    ::close(fds[0]);
    XvfbSession session;
    std::vector<pid_t> children = session.ok() ? session.children() : std::vector<pid_t>{};
    [[maybe_unused]] ssize_t n = ::write(fds[1], children.data(), children.size() * sizeof(pid_t));
    std::abort();  // the crash: no destructor stops the session
  }
  ::close(fds[1]);
  std::vector<pid_t> children;
  pid_t pid = 0;
  while (::read(fds[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) {
    children.push_back(pid);
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(test_process, &status, 0), test_process);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child test process was meant to abort";
  ASSERT_EQ(children.size(), 3u) << "the child's session did not start";

  const auto deadline = std::chrono::steady_clock::now() + kGoneTimeout;
  auto all_ended = [&] { return std::all_of(children.begin(), children.end(), ended); };
  while (!all_ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (pid_t child : children) {
    EXPECT_TRUE(ended(child)) << "child " << child << " (Xvfb, bus, window manager in turn) "
                              << "outlived the test process that started it";
    if (!ended(child)) ::kill(child, SIGKILL);  // leave nothing behind either way
  }
}

// Everything `command` writes on its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

TEST(XvfbSessionTest, TheSessionReachesNoServiceFolderOrSettingOfTheMachine) {
  const char* outer_home = std::getenv("HOME");
  const std::string before_home = outer_home != nullptr ? outer_home : "";
  XvfbSession session;
  ASSERT_TRUE(session.ok()) << session.error();

  // The bus can start nothing: the only name it knows how to activate is
  // its own.
  const std::string names = output_of(
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.ListActivatableNames");
  ASSERT_NE(names.find("\"org.freedesktop.DBus\""), std::string::npos) << names;
  EXPECT_EQ(names.find("string \"", names.find("string \"") + 1), std::string::npos)
      << "activatable services: " << names;

  // Settings, caches and the runtime folder are the session's own.
  for (const char* variable :
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    SCOPED_TRACE(variable);
    const char* value = std::getenv(variable);
    ASSERT_NE(value, nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(value, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
  EXPECT_NE(std::getenv("HOME"), before_home);
  EXPECT_STREQ(std::getenv("LC_ALL"), "C.UTF-8");
}

}  // namespace
}  // namespace pelta::testing
