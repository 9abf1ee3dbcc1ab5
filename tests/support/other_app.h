// Helpers of the desktop backend tests that act as another application:
// one run of a helper program (stopped with SIGTERM when it goes), and the
// files that carry the values it offers.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/xvfb_session.h"

namespace pelta::testing {

// One run of a helper program; stopped (SIGTERM) when it goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(const std::vector<std::string>& argv) : pid_(XvfbSession::spawn(argv)) {}
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    return *this;
  }
  ~ChildProcess() { stop(); }
  pid_t pid() const { return pid_; }
  void signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Values written to files of a temporary folder, named in a helper's
// arguments as TYPE + SEPARATOR + "@" + path.
class ValueFiles {
 public:
  explicit ValueFiles(std::string separator) : separator_(std::move(separator)) {}
  std::string Arg(const std::string& type, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir_.path() / ("value" + std::to_string(files_++));
    write_file(path, std::string(bytes.begin(), bytes.end()));
    return type + separator_ + "@" + path.string();
  }
  const TempDir& dir() const { return dir_; }

 private:
  std::string separator_;
  TempDir dir_;
  int files_ = 0;
};

}  // namespace pelta::testing
