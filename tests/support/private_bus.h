// PrivateBus: a session D-Bus daemon of the test's own, with the private
// configuration tests/support/session-bus.conf (no service started on
// demand). Its address is handed to the code under test; the process's
// environment is left alone, so nothing reaches the machine's own bus.
// The daemon dies with the thread that started it (PR_SET_PDEATHSIG).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace pelta::testing {

class PrivateBus {
 public:
  PrivateBus() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string config = std::string("--config-file=") + PELTA_TEST_BUS_CONFIG;
    const std::string print = "--print-address=" + std::to_string(fds[1]);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::fcntl(fds[1], F_SETFD, 0);
      // Its complaints about resource limits it may not raise are noise.
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) ::dup2(null, STDERR_FILENO);
      const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", print.c_str(), nullptr};
      ::execvp(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(fds[1]);
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
    ::close(fds[0]);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // "" when the daemon did not start.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace pelta::testing
