// Runs a program through the shell with a given standard input and
// collects its exit status, standard output and standard error, for tests
// of the programs as a user or a script sees them.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace pelta::testing {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `text` as one shell word.
inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `command` (a shell command line, already quoted) with `input` on
// standard input; the streams pass through files in `scratch`.
inline ProgramRun run_program(const std::string& command, const std::string& input,
                              const std::filesystem::path& scratch) {
  const auto in = scratch / "stdin";
  const auto out = scratch / "stdout";
  const auto err = scratch / "stderr";
  write_file(in, input);
  const std::string line = command + " <" + shell_quote(in.string()) + " >" +
                           shell_quote(out.string()) + " 2>" + shell_quote(err.string());
  ProgramRun run;
  const int raw = std::system(line.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

}  // namespace pelta::testing
