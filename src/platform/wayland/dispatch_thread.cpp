// DispatchThread: the read/dispatch loop of one connection.
#include "platform/wayland/dispatch_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <condition_variable>
#include <memory>

#include "base/thread_name.h"

namespace pelta::platform::wayland {

namespace {

// One round trip of sync(): the waiter and the done handler share it (the
// waiter may have given up before the answer comes).
struct SyncState {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
};

// `data` is a heap-allocated shared_ptr that this handler owns. Deleting it drops one reference
// only, so a waiter still in sync() keeps the state alive.
void on_sync_done(void* data, wl_callback* callback, std::uint32_t) {
  auto* held = static_cast<std::shared_ptr<SyncState>*>(data);
  {
    // Setting the flag under the lock keeps the waiter from missing it between its check and its
    // sleep.
    std::lock_guard lock((*held)->mutex);
    (*held)->done = true;
  }
  (*held)->done_cv.notify_all();
  delete held;
  wl_callback_destroy(callback);
}

}  // namespace

DispatchThread::~DispatchThread() {
  stop();
  // Closed only after the join, since the loop polls this descriptor.
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool DispatchThread::start(wl_display* display, std::string name, std::function<void()> on_lost) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  display_ = display;
  name_ = std::move(name);
  on_lost_ = std::move(on_lost);
  thread_ = std::thread([this] { loop(); });
  return true;
}

// Tasks run in posting order. One posted from within a task waits for the next pass, which the
// wake brings on at once.
void DispatchThread::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  wake();
}

bool DispatchThread::sync(std::chrono::milliseconds timeout) {
  static const wl_callback_listener kSyncListener = {on_sync_done};
  auto state = std::make_shared<SyncState>();
  // Sent from the thread, so that the answer cannot be dispatched before
  // its handler is set.
  post([this, state] {
    wl_callback* callback = wl_display_sync(display_);
    // Without a callback nothing sets `done`, and the waiter returns false at its timeout.
    if (!callback) return;
    wl_callback_add_listener(callback, &kSyncListener, new std::shared_ptr<SyncState>(state));
  });
  std::unique_lock lock(state->mutex);
  // The predicate covers an answer that came before the wait began, and spurious wakeups.
  return state->done_cv.wait_for(lock, timeout, [&] { return state->done; });
}

// May be repeated, as a joined thread is no longer joinable. Never call it on the thread itself,
// which would then wait for its own end.
void DispatchThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (wake_fd_ >= 0) wake();
  }
  if (thread_.joinable()) thread_.join();
}

void DispatchThread::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void DispatchThread::loop() {
  base::name_this_thread(name_);
  for (;;) {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      // Taking the whole list lets the tasks run with the mutex free, so they can call post().
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    // Sends what tasks and handlers queued; otherwise the poll could sleep on a request the
    // compositor never got.
    wl_display_flush(display_);
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    ::poll(fds, 2, -1);
    if (fds[0].revents & POLLIN) {
      wl_display_read_events(display_);
    } else {
      // Each successful prepare_read needs a read or a cancel, or other readers of the display
      // would block.
      wl_display_cancel_read(display_);
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }
    // Once the loop ends here, tasks still queued never run.
    if (wl_display_dispatch_pending(display_) < 0 || (fds[0].revents & (POLLERR | POLLHUP))) {
      if (on_lost_) on_lost_();
      return;
    }
  }
}

}  // namespace pelta::platform::wayland
