// Core dumps are off unless the developer switch is "1", the process is
// non-dumpable only when asked (the program stays dumpable so that the
// desktop portals can read its /proc files), and it still reads its own
// /proc/self afterwards (the updater and the autostart entry read
// /proc/self/exe). Each case runs in a child process, since the change
// cannot be undone.
#include "app/core_dumps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pelta {
namespace {

// Exit codes of the child.
constexpr int kDumpsOff = 10;   // limit 0/0 and non-dumpable
constexpr int kLimitOnly = 11;  // limit 0/0, still dumpable
constexpr int kDumpsKept = 12;  // neither
constexpr int kMixed = 13;      // what was reported is not what holds
constexpr int kSelfUnreadable = 14;

int child_outcome(const char* switch_value, bool undumpable) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (switch_value != nullptr) {
      ::setenv(app::kAllowCoreDumpsVariable, switch_value, 1);
    } else {
      ::unsetenv(app::kAllowCoreDumpsVariable);
    }
    rlimit before{};
    ::getrlimit(RLIMIT_CORE, &before);
    const bool reported_off = app::disable_core_dumps(undumpable);
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    const bool no_core = core.rlim_cur == 0 && core.rlim_max == 0;
    const bool core_untouched =
        core.rlim_cur == before.rlim_cur && core.rlim_max == before.rlim_max;
    const bool made_undumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::ifstream status("/proc/self/status");
    if (error || exe.empty() || !status) ::_exit(kSelfUnreadable);
    if (reported_off && no_core && made_undumpable) ::_exit(kDumpsOff);
    if (reported_off && no_core && !made_undumpable) ::_exit(kLimitOnly);
    if (!reported_off && core_untouched && !made_undumpable) ::_exit(kDumpsKept);
    ::_exit(kMixed);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CoreDumpsTest, OffUnlessTheSwitchIsOneAndUndumpableOnlyWhenAsked) {
  struct Case {
    const char* switch_value;
    bool undumpable;
    int outcome;
  };
  const Case cases[] = {
      {nullptr, true, kDumpsOff}, {"0", true, kDumpsOff},       {"", true, kDumpsOff},
      {"1", true, kDumpsKept},    {nullptr, false, kLimitOnly}, {"0", false, kLimitOnly},
      {"1", false, kDumpsKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.switch_value == nullptr ? "unset" : c.switch_value) +
                 (c.undumpable ? ", undumpable" : ", dumpable"));
    EXPECT_EQ(child_outcome(c.switch_value, c.undumpable), c.outcome);
  }
}

}  // namespace
}  // namespace pelta
