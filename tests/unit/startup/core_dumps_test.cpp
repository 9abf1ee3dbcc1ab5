// Core dumps are off unless the developer switch is "1", and the process
// still reads its own /proc/self afterwards (the updater and the autostart
// entry read /proc/self/exe). Each case runs in a child process, since the
// change cannot be undone.
#include "app/core_dumps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace pelta {
namespace {

// Exit codes of the child.
constexpr int kDumpsOff = 10;
constexpr int kDumpsKept = 11;
constexpr int kMixed = 12;
constexpr int kSelfUnreadable = 13;

int child_outcome(const char* switch_value) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (switch_value != nullptr) {
      ::setenv(app::kAllowCoreDumpsVariable, switch_value, 1);
    } else {
      ::unsetenv(app::kAllowCoreDumpsVariable);
    }
    const bool reported_off = app::disable_core_dumps();
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    const bool no_core = core.rlim_cur == 0 && core.rlim_max == 0;
    const bool undumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::ifstream status("/proc/self/status");
    if (error || exe.empty() || !status) ::_exit(kSelfUnreadable);
    if (reported_off && no_core && undumpable) ::_exit(kDumpsOff);
    if (!reported_off && !undumpable) ::_exit(kDumpsKept);
    ::_exit(kMixed);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CoreDumpsTest, OffUnlessTheSwitchIsOne) {
  struct Case {
    const char* switch_value;
    int outcome;
  };
  const Case cases[] = {{nullptr, kDumpsOff}, {"0", kDumpsOff}, {"", kDumpsOff}, {"1", kDumpsKept}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switch_value == nullptr ? "unset" : c.switch_value);
    EXPECT_EQ(child_outcome(c.switch_value), c.outcome);
  }
}

}  // namespace
}  // namespace pelta
