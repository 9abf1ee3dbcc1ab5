// Core dumps are off unless the developer switch is "1"; the program stays
// dumpable (its /proc files keep its user, which KWin reads to grant its
// services) while pelta-cli is not dumpable either, and the process still
// reads its own /proc/self afterwards (the updater and the autostart entry
// read /proc/self/exe). Each case runs in a child process, since the change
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
constexpr int kNoCoreFileDumpable = 10;
constexpr int kNoCoreFileNotDumpable = 11;
constexpr int kDumpsKept = 12;
constexpr int kMixed = 13;
constexpr int kSelfUnreadable = 14;

int child_outcome(app::CoreDumps how, const char* switch_value) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (switch_value != nullptr) {
      ::setenv(app::kAllowCoreDumpsVariable, switch_value, 1);
    } else {
      ::unsetenv(app::kAllowCoreDumpsVariable);
    }
    rlimit before{};
    ::getrlimit(RLIMIT_CORE, &before);
    const bool reported_off = app::disable_core_dumps(how);
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    const bool limit_kept = core.rlim_cur == before.rlim_cur && core.rlim_max == before.rlim_max;
    const bool no_core = core.rlim_cur == 0 && core.rlim_max == 0;
    const bool undumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::ifstream status("/proc/self/status");
    if (error || exe.empty() || !status) ::_exit(kSelfUnreadable);
    if (reported_off && no_core) ::_exit(undumpable ? kNoCoreFileNotDumpable : kNoCoreFileDumpable);
    if (!reported_off && limit_kept && !undumpable) ::_exit(kDumpsKept);
    ::_exit(kMixed);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CoreDumpsTest, OffUnlessTheSwitchIsOne) {
  constexpr auto kDumpable = app::CoreDumps::kNoCoreFile;
  constexpr auto kNotDumpable = app::CoreDumps::kNoCoreFileNotDumpable;
  struct Case {
    app::CoreDumps how;
    const char* switch_value;
    int outcome;
  };
  const Case cases[] = {
      {kDumpable, nullptr, kNoCoreFileDumpable},
      {kDumpable, "0", kNoCoreFileDumpable},
      {kDumpable, "", kNoCoreFileDumpable},
      {kDumpable, "1", kDumpsKept},
      {kNotDumpable, nullptr, kNoCoreFileNotDumpable},
      {kNotDumpable, "0", kNoCoreFileNotDumpable},
      {kNotDumpable, "1", kDumpsKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how == kDumpable ? "dumpable, " : "not dumpable, ") +
                 (c.switch_value == nullptr ? "unset" : c.switch_value));
    EXPECT_EQ(child_outcome(c.how, c.switch_value), c.outcome);
  }
}

}  // namespace
}  // namespace pelta
