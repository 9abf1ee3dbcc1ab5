// The capture path on a private headless sway, timed
// (bench/support/capture_timing.h): copies made with wl-copy until the row
// is committed, and bursts of distinct copies. The backend's selection
// thread notes when each copy reached the clipboard. Starts its own sway.
//
//   wayland_capture_bench [COPIES]   (default 1000)
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "capture_timing.h"
#include "wayland/wayland_core.h"

namespace {

using pelta::bench::Clock;

// Notes the time of every selection change the backend numbered (changes
// that come faster than this thread wakes share one time).
class SelectionTimes final : public pelta::bench::ChangeTimes {
 public:
  explicit SelectionTimes(pelta::platform::wayland::SelectionWatch& selection)
      : selection_(selection), thread_([this] { run(); }) {}
  ~SelectionTimes() override {
    stop_ = true;
    thread_.join();
  }
  std::vector<Clock::time_point> changes() override {
    std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  void run() {
    std::uint32_t seen = selection_.state().sequence;
    while (!stop_) {
      if (!selection_.wait_for_change_after(seen, std::chrono::milliseconds(50))) continue;
      const auto now = Clock::now();
      const std::uint32_t sequence = selection_.state().sequence;
      std::lock_guard lock(mutex_);
      for (std::uint32_t n = seen; n != sequence; ++n) changes_.push_back(now);
      seen = sequence;
    }
  }

  pelta::platform::wayland::SelectionWatch& selection_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Clock::time_point> changes_;
  std::thread thread_;
};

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
  SelectionTimes watch(core.rig().selection());
  pelta::bench::run_capture_bench(
      core, watch, "wl-copy",
      [](const std::string& text) {
        // wl-copy's foreground process exits once its child offers the copy.
        return pelta::bench::run_quietly({"wl-copy", text});
      },
      copies);
  return 0;
}
