// What the capture benches of both desktop backends measure the same way:
// copies made one at a time by a command-line tool until the row is
// committed (median and p99, split at the moment the copy reached the
// clipboard into the tool's own start-up and the program's part), and
// bursts of distinct copies with no gap, 10 ms and 50 ms gaps (the share
// captured, and how long each copy was on the clipboard at all: a copy
// replaced within a millisecond is gone before any reader can ask).
// Prints the figures with the load average beside them; asserts nothing.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pelta::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// The 1, 5 and 15 minute load averages (the machine may be shared).
inline std::string load_average() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Runs `argv` with its output thrown away and `input` (if any) on its
// standard input; returns when it exited. False when it could not start.
inline bool run_quietly(const std::vector<std::string>& argv,
                        const std::optional<std::string>& input = std::nullopt) {
  int fds[2] = {-1, -1};
  if (input && ::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (input) ::close(fds[0]);
  if (rc != 0) {
    if (input) ::close(fds[1]);
    return false;
  }
  if (input) {
    [[maybe_unused]] ssize_t n = ::write(fds[1], input->data(), input->size());
    ::close(fds[1]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return true;
}

// The moments the clipboard changed, as a watcher of the backend saw them.
class ChangeTimes {
 public:
  virtual ~ChangeTimes() = default;
  virtual std::vector<Clock::time_point> changes() = 0;
};

// Runs both measurements on `core` (a DesktopCore): `copy` makes one copy
// with `tool` and returns once the copy is offered.
template <typename Core>
void run_capture_bench(Core& core, ChangeTimes& watch, const char* tool,
                       const std::function<bool(const std::string&)>& copy, int copies) {
  std::atomic<std::int64_t> committed_at{0};
  core.set_on_commit([&] { committed_at = Clock::now().time_since_epoch().count(); });
  std::printf("load average at start: %s\n", load_average().c_str());

  // 1. Latency: one copy at a time, tool start → row committed.
  std::vector<double> latencies;
  std::vector<double> ours;
  std::vector<double> startup;
  for (int i = 0; i < copies; ++i) {
    const int before = core.commits();
    const std::size_t seen = watch.changes().size();
    const auto start = Clock::now();
    if (!copy("latency copy " + std::to_string(i))) {
      std::fprintf(stderr, "%s did not run\n", tool);
      return;
    }
    if (!core.wait_for_commits(before + 1, std::chrono::seconds(10))) {
      std::fprintf(stderr, "copy %d was not captured\n", i);
      continue;
    }
    const auto end = Clock::time_point(Clock::duration(committed_at.load()));
    latencies.push_back(ms(end - start));
    const auto changes = watch.changes();
    if (changes.size() > seen && changes[seen] <= end) {
      startup.push_back(ms(changes[seen] - start));
      ours.push_back(ms(end - changes[seen]));
    }
  }
  std::printf("%s -> row committed, %zu copies: median %.2f ms, p99 %.2f ms (load %s)\n", tool,
              latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99),
              load_average().c_str());
  std::printf("  of which %s start -> on the clipboard: median %.2f ms, p99 %.2f ms\n", tool,
              percentile(startup, 0.5), percentile(startup, 0.99));
  std::printf("  and on the clipboard -> row committed (%zu copies): median %.2f ms, p99 %.2f ms\n",
              ours.size(), percentile(ours, 0.5), percentile(ours, 0.99));

  // 2. Bursts of distinct copies.
  for (int gap_ms : {0, 10, 50}) {
    const int before = core.commits();
    const std::size_t seen = watch.changes().size();
    for (int i = 0; i < copies; ++i) {
      copy("burst " + std::to_string(gap_ms) + " copy " + std::to_string(i));
      if (gap_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    }
    // Settle: no commit for a whole second.
    int last = -1;
    while (core.commits() != last) {
      last = core.commits();
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const int captured = core.commits() - before;
    // How long each copy held the clipboard (the last one until now).
    const auto changes = watch.changes();
    int brief = 0;
    std::vector<double> held;
    for (std::size_t i = seen; i + 1 < changes.size(); ++i) {
      held.push_back(ms(changes[i + 1] - changes[i]));
      if (held.back() < 1.0) ++brief;
    }
    std::printf(
        "burst of %d copies, %d ms gap: %d captured (%.1f %%); %zu changes seen, "
        "held median %.2f ms, %d held under 1 ms (load %s)\n",
        copies, gap_ms, captured, 100.0 * captured / copies, changes.size() - seen,
        percentile(held, 0.5), brief, load_average().c_str());
  }
}

}  // namespace pelta::bench
