// DispatchThread: a thread that reads and dispatches the events of one
// Wayland connection (poll on the display's fd and an eventfd), and runs
// tasks other threads post to it between dispatches. The handlers of the
// connection's objects run on it.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;

namespace pelta::platform::wayland {

class DispatchThread {
 public:
  DispatchThread() = default;
  ~DispatchThread();  // stops and joins
  DispatchThread(const DispatchThread&) = delete;
  DispatchThread& operator=(const DispatchThread&) = delete;

  // Starts the thread `name` on `display`; `on_lost` runs on it once when
  // the compositor ends the connection. False when no eventfd could be made.
  bool start(wl_display* display, std::string name, std::function<void()> on_lost);
  // Runs `task` on the thread soon (never when it has stopped).
  void post(std::function<void()> task);
  // Waits until the thread has dispatched every event the compositor sent
  // on the connection before it saw this call (a wl_display.sync round
  // trip); false when that took longer than `timeout` or the thread has
  // stopped. Not on the thread itself.
  bool sync(std::chrono::milliseconds timeout);
  // Ends the loop and waits for it.
  void stop();

 private:
  void loop();
  void wake();

  wl_display* display_ = nullptr;
  std::string name_;
  std::function<void()> on_lost_;
  int wake_fd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  bool stop_ = false;
};

}  // namespace pelta::platform::wayland
