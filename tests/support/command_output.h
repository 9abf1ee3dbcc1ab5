// The standard output of a shell command, as bytes, for tests that check
// what another program sees (xclip reading the clipboard, an installed
// program printing its version).
#pragma once

#include <stdio.h>

#include <string>

namespace pelta::testing {

inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace pelta::testing
