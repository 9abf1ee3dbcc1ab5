// TestUiThread: a thread that runs posted tasks one at a time in order,
// standing in for the GTK main loop a backend's post_to_ui hands work to.
// Tasks still queued when it goes are dropped, not run: the backend that
// posted them may be gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace pelta::testing {

class TestUiThread {
 public:
  using PostToUi = std::function<void(std::function<void()>)>;

  TestUiThread() : thread_([this] { Run(); }) {}
  ~TestUiThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      tasks_.clear();
    }
    wake_.notify_all();
    thread_.join();
  }
  TestUiThread(const TestUiThread&) = delete;
  TestUiThread& operator=(const TestUiThread&) = delete;

  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }
  // A post_to_ui for a backend's options.
  PostToUi Poster() {
    return [this](std::function<void()> task) { Post(std::move(task)); };
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
      if (stop_) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace pelta::testing
