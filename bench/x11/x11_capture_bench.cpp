// The capture path on a real X server, timed: copies written by xclip until
// the row is committed (median and p99 over many copies), and bursts of
// distinct copies with no gap, 10 ms and 50 ms gaps (the share captured).
// Starts its own Xvfb session. Prints the figures; asserts nothing.
//
//   x11_capture_bench [COPIES]   (default 1000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "x11/x11_core.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs `xclip -selection clipboard` with `text` on its input; returns when
// xclip has taken the selection (its foreground process exits then).
bool xclip_copy(const std::string& text) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-selection"),
                  const_cast<char*>("clipboard"), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return false;
  }
  [[maybe_unused]] ssize_t n = ::write(fds[1], text.data(), text.size());
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return true;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const int copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  pelta::testing::XvfbSession& session = pelta::testing::x_session();
  if (!session.ok()) {
    std::fprintf(stderr, "no X session: %s\n", session.error().c_str());
    return 1;
  }
  pelta::testing::X11Core core;
  if (!core.ok()) {
    std::fprintf(stderr, "the core did not start on %s\n", session.display().c_str());
    return 1;
  }
  std::atomic<std::int64_t> committed_at{0};
  core.set_on_commit([&] { committed_at = Clock::now().time_since_epoch().count(); });

  // 1. Latency: one copy at a time, xclip start → row committed.
  std::vector<double> latencies;
  for (int i = 0; i < copies; ++i) {
    const int before = core.commits();
    const auto start = Clock::now();
    if (!xclip_copy("latency copy " + std::to_string(i))) return 1;
    if (!core.wait_for_commits(before + 1, std::chrono::seconds(10))) {
      std::fprintf(stderr, "copy %d was not captured\n", i);
      continue;
    }
    const auto end = Clock::time_point(Clock::duration(committed_at.load()));
    latencies.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::printf("xclip write -> row committed, %zu copies: median %.2f ms, p99 %.2f ms\n",
              latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99));

  // 2. Bursts of distinct copies.
  for (int gap_ms : {0, 10, 50}) {
    const int before = core.commits();
    for (int i = 0; i < copies; ++i) {
      xclip_copy("burst " + std::to_string(gap_ms) + " copy " + std::to_string(i));
      if (gap_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    }
    // Settle: no commit for a whole second.
    int last = -1;
    while (core.commits() != last) {
      last = core.commits();
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const int captured = core.commits() - before;
    std::printf("burst of %d copies, %d ms gap: %d captured (%.1f %%)\n", copies, gap_ms, captured,
                100.0 * captured / copies);
  }
  return 0;
}
