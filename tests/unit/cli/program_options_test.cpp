// The options both programs read before anything else: --help, --version
// and the one-line error with exit status 2 for what they don't know. Run
// with no display, so nothing here can reach a desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace pelta {
namespace {

struct Case {
  const char* program;
  const char* args;
  int status;
  // Standard output starts with this; "" means it is empty.
  std::string out_prefix;
  // Standard error is exactly this.
  std::string err;
};

std::string unknown(const std::string& program, const std::string& option) {
  return program + ": unknown option \u201c" + option + "\u201d (" + program +
         " --help lists the options)\n";
}

TEST(ProgramOptionsTest, HelpVersionAndUnknownOptions) {
  const std::string version = PELTA_EXPECTED_VERSION;
  const Case cases[] = {
      {PELTA_PROGRAM, "--help", 0, "usage: pelta [--data-dir DIR]", ""},
      {PELTA_PROGRAM, "-h", 0, "usage: pelta [--data-dir DIR]", ""},
      {PELTA_PROGRAM, "--version", 0, "pelta " + version + "\n", ""},
      {PELTA_PROGRAM, "--frobnicate", 2, "", unknown("pelta", "--frobnicate")},
      {PELTA_PROGRAM, "--autostart extra", 2, "", unknown("pelta", "extra")},
      {PELTA_PROGRAM, "--data-dir", 2, "",
       "pelta: --data-dir needs a folder (pelta --help lists the options)\n"},
      {PELTA_PROGRAM, "--quit --show-popup", 2, "",
       "pelta: --quit and --show-popup exclude each other (pelta --help lists the options)\n"},
      // Understood, but there is no display to find a running Pelta on.
      {PELTA_PROGRAM, "--quit", 1, "", ""},
      {PELTA_CLI, "--help", 0, "usage: pelta-cli [--data-dir DIR] call", ""},
      {PELTA_CLI, "--version", 0, "pelta-cli " + version + "\n", ""},
      {PELTA_CLI, "--frobnicate", 2, "", ""},
      {PELTA_CLI, "forget-me --force", 2, "", ""},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    const auto run = testing::run_program(
        "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(c.program) + " " + c.args, "",
        dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.out_prefix.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_TRUE(run.out.starts_with(c.out_prefix)) << run.out;
    }
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err);
    }
    // Errors are one line (pelta) or one line and the usage (pelta-cli).
    if (c.status == 2 && std::string(c.program) == PELTA_PROGRAM) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    if (c.status == 2 && std::string(c.program) == PELTA_CLI) {
      EXPECT_TRUE(run.err.starts_with("pelta-cli: ")) << run.err;
    }
  }
}

}  // namespace
}  // namespace pelta
