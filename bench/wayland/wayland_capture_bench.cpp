// The capture path on a private headless sway, timed: copies made with
// wl-copy until the row is committed (median and p99 over many copies).
// The backend's selection thread notes when each copy reached the
// clipboard, which splits the latency into wl-copy's own start-up (spawn
// to selection set) and the program's part (selection event to commit).
// Starts its own sway. Prints the figures; asserts nothing.
//
//   wayland_capture_bench [COPIES]   (default 1000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "wayland/wayland_core.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs `wl-copy TEXT`; returns when its foreground process exits (the
// copy is offered by its background child by then).
bool wl_copy(const std::string& text) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("wl-copy"), const_cast<char*>(text.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "wl-copy", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return true;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const int copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  pelta::testing::SwaySession& session = pelta::testing::sway_session();
  if (!session.ok()) {
    std::fprintf(stderr, "no sway: %s\n", session.error().c_str());
    return 1;
  }
  pelta::testing::WaylandCore core;
  if (!core.ok()) {
    std::fprintf(stderr, "the core did not start: %s\n", core.rig().error().c_str());
    return 1;
  }
  std::atomic<std::int64_t> committed_at{0};
  core.set_on_commit([&] { committed_at = Clock::now().time_since_epoch().count(); });
  // The moment each copy reached the clipboard, from the selection thread.
  std::mutex mutex;
  std::vector<Clock::time_point> changes;
  auto& selection = *core.rig().parts().selection;
  {
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("load average at start: %s\n", load.c_str());
  }
  std::vector<double> latencies;
  std::vector<double> ours;
  std::vector<double> startup;
  for (int i = 0; i < copies; ++i) {
    const int before = core.commits();
    const std::uint32_t seen = selection.state().sequence;
    const auto start = Clock::now();
    std::atomic<bool> done{false};
    Clock::time_point changed{};
    std::thread watch([&] {
      while (!done && !selection.wait_for_change_after(seen, std::chrono::milliseconds(50))) {
      }
      std::lock_guard lock(mutex);
      changed = Clock::now();
    });
    if (!wl_copy("latency copy " + std::to_string(i))) return 1;
    const bool captured = core.wait_for_commits(before + 1, std::chrono::seconds(10));
    done = true;
    watch.join();
    if (!captured) {
      std::fprintf(stderr, "copy %d was not captured\n", i);
      continue;
    }
    const auto end = Clock::time_point(Clock::duration(committed_at.load()));
    latencies.push_back(ms(end - start));
    if (changed <= end) {
      startup.push_back(ms(changed - start));
      ours.push_back(ms(end - changed));
    }
  }
  std::printf("wl-copy -> row committed, %zu copies: median %.2f ms, p99 %.2f ms\n",
              latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99));
  std::printf("  of which wl-copy start -> selection set: median %.2f ms, p99 %.2f ms\n",
              percentile(startup, 0.5), percentile(startup, 0.99));
  std::printf("  and selection set -> row committed (%zu copies): median %.2f ms, p99 %.2f ms\n",
              ours.size(), percentile(ours, 0.5), percentile(ours, 0.99));
  return 0;
}
