// The program's one log: "pelta.log" in the data folder, one line per
// message ("<unix ms> <message>\n"), written unbuffered with one write per
// line under a lock so lines from different threads never interleave.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pelta {

inline constexpr std::uintmax_t kLogTrimBytes = std::uintmax_t{512} * 1024;

// Opens the log at `path`: deletes the file first when it is larger than
// kLogTrimBytes, then opens it for appending. Installs it as the sink once
// per process; a second call is ignored. Returns true iff logging is on.
// A symbolic link or anything but a regular file at `path` is not opened
// (lines written through a link could land in any file of the user's).
bool open_log(const std::filesystem::path& path);

// open_log for the file `name` in the folder open as `dir_fd`.
bool open_log_at(int dir_fd, const std::filesystem::path& name);

// Appends one line stamped with the current wall-clock time. Never fails;
// does nothing while no log is open. Callable from any thread.
void log_line(std::string_view message);

// The environment variable that turns log_timing on ("1").
inline constexpr const char* kLogTimingVariable = "PELTA_LOG_TIMING";

// With PELTA_LOG_TIMING=1 in the environment, appends "timing <what> <ms>"
// where <ms> is CLOCK_MONOTONIC in milliseconds with microseconds, the clock
// other processes (the latency benches) read too; otherwise does nothing.
// For finding where the time between two events goes.
void log_timing(std::string_view what);

// Closes the sink so a test can open another log in the same process.
void close_log_for_testing();

}  // namespace pelta
