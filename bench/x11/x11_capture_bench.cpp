// The capture path on a real X server, timed (bench/support/capture_timing.h):
// copies written by xclip until the row is committed, and bursts of
// distinct copies. Starts its own Xvfb session. A watcher on a connection
// of its own notes when each copy took the clipboard.
//
//   x11_capture_bench [COPIES]   (default 1000)
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <mutex>

#include "capture_timing.h"
#include "x11/x11_core.h"

namespace {

using pelta::bench::Clock;

// Notes the time of every CLIPBOARD owner change, on its own connection.
class OwnerWatch final : public pelta::bench::ChangeTimes {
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
  std::vector<Clock::time_point> changes() override {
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
  OwnerWatch watch(session.display());
  pelta::bench::run_capture_bench(
      core, watch, "xclip",
      [](const std::string& text) {
        // xclip's foreground process exits once it has taken the selection.
        return pelta::bench::run_quietly({"xclip", "-selection", "clipboard"}, text);
      },
      copies);
  return 0;
}
