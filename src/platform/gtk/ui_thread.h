// UiThread: runs work on the GTK main loop's thread, from any thread, either
// queued (post) or waiting for the answer (call).
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>

namespace pelta::platform::gtk {

// Thread-safe. The thread that constructs it is the UI thread.
class UiThread {
 public:
  UiThread() : id_(std::this_thread::get_id()) {}

  bool is_current() const { return std::this_thread::get_id() == id_; }

  // Queues `task` on the main loop (at default priority, ahead of redraws'
  // idle work) and returns at once. Dropped once the loop has stopped.
  void post(std::function<void()> task);

  // Runs `task` on the UI thread and returns its value: inline when called
  // there, else queued and waited for. After the loop has stopped it is
  // not run and a default value is returned.
  template <typename F>
  auto call(F task) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (is_current()) return task();
    if (stopped_.load()) return R();
    auto promise = std::make_shared<std::promise<R>>();
    auto answer = promise->get_future();
    post([promise, task = std::move(task)]() mutable {
      if constexpr (std::is_void_v<R>) {
        task();
        promise->set_value();
      } else {
        promise->set_value(task());
      }
    });
    // A task dropped at shutdown breaks the promise; its default stands.
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return R();
    }
  }

  // Called when the main loop has ended: later tasks are dropped.
  void stop() { stopped_.store(true); }

 private:
  const std::thread::id id_;
  std::atomic<bool> stopped_{false};
};

}  // namespace pelta::platform::gtk
