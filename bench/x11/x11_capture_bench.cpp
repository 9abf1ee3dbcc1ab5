// The capture path on a real X server, timed: copies written by xclip until
// the row is committed (median and p99 over many copies), and bursts of
// distinct copies with no gap, 10 ms and 50 ms gaps (the share captured).
// Starts its own Xvfb session. Prints the figures; asserts nothing.
//
// A watcher on a connection of its own notes when each copy took the
// clipboard, which splits the latency into xclip's own start-up (spawn to
// taking the selection) and the program's part (owner change to commit),
// and shows how long each copy of a burst was on the clipboard at all: a
// copy replaced within a millisecond is gone before any reader can ask.
//
//   x11_capture_bench [COPIES]   (default 1000)
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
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

// Notes the time of every CLIPBOARD owner change, on its own connection.
class OwnerWatch {
 public:
  explicit OwnerWatch(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(conn_)) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_xfixes_id);
    if (ext == nullptr || !ext->present) return;
    base_ = ext->first_event;
    std::free(
        xcb_xfixes_query_version_reply(conn_, xcb_xfixes_query_version(conn_, 5, 0), nullptr));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const xcb_window_t window = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, sizeof name - 1, name), nullptr);
    if (atom == nullptr) return;
    xcb_xfixes_select_selection_input(conn_, window, atom->atom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    std::free(atom);
    xcb_flush(conn_);
    thread_ = std::thread([this] { run(); });
  }
  ~OwnerWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(conn_);
  }
  // Times of the owner changes seen so far.
  std::vector<Clock::time_point> changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
      ::poll(&pfd, 1, 50);
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        if ((e->response_type & 0x7F) == base_ + XCB_XFIXES_SELECTION_NOTIFY) {
          std::lock_guard lock(mutex_);
          changes_.push_back(Clock::now());
        }
        std::free(e);
      }
    }
  }

  xcb_connection_t* conn_ = nullptr;
  std::uint8_t base_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Clock::time_point> changes_;
};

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
  OwnerWatch watch(session.display());
  {
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("load average at start: %s\n", load.c_str());
  }

  // 1. Latency: one copy at a time, xclip start → row committed, split at
  // the moment xclip took the selection.
  std::vector<double> latencies;
  std::vector<double> ours;
  std::vector<double> xclip_startup;
  for (int i = 0; i < copies; ++i) {
    const int before = core.commits();
    const std::size_t seen = watch.changes().size();
    const auto start = Clock::now();
    if (!xclip_copy("latency copy " + std::to_string(i))) return 1;
    if (!core.wait_for_commits(before + 1, std::chrono::seconds(10))) {
      std::fprintf(stderr, "copy %d was not captured\n", i);
      continue;
    }
    const auto end = Clock::time_point(Clock::duration(committed_at.load()));
    latencies.push_back(ms(end - start));
    const auto changes = watch.changes();
    if (changes.size() > seen && changes[seen] <= end) {
      xclip_startup.push_back(ms(changes[seen] - start));
      ours.push_back(ms(end - changes[seen]));
    }
  }
  std::printf("xclip write -> row committed, %zu copies: median %.2f ms, p99 %.2f ms\n",
              latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99));
  std::printf("  of which xclip start -> selection taken: median %.2f ms, p99 %.2f ms\n",
              percentile(xclip_startup, 0.5), percentile(xclip_startup, 0.99));
  std::printf("  and selection taken -> row committed (%zu copies): median %.2f ms, p99 %.2f ms\n",
              ours.size(), percentile(ours, 0.5), percentile(ours, 0.99));

  // 2. Bursts of distinct copies.
  for (int gap_ms : {0, 10, 50}) {
    const int before = core.commits();
    const std::size_t seen = watch.changes().size();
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
    // How long each copy held the selection (the last one until now).
    const auto changes = watch.changes();
    int brief = 0;
    std::vector<double> held;
    for (std::size_t i = seen; i + 1 < changes.size(); ++i) {
      held.push_back(ms(changes[i + 1] - changes[i]));
      if (held.back() < 1.0) ++brief;
    }
    std::printf(
        "burst of %d copies, %d ms gap: %d captured (%.1f %%); %zu owner changes seen, "
        "held median %.2f ms, %d held under 1 ms\n",
        copies, gap_ms, captured, 100.0 * captured / copies, changes.size() - seen,
        percentile(held, 0.5), brief);
  }
  return 0;
}
