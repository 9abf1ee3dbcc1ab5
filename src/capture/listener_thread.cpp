// The thread "clipboard-monitor": the listener window's delegate (timers,
// registration, resume) around the capture handler, and its start and stop.
#include <atomic>
#include <exception>
#include <future>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/thread_name.h"
#include "capture/listener.h"
#include "capture/secret_expiry.h"
#include "platform/clock.h"
#include "platform/listener_host.h"

namespace pelta::capture {

namespace {

// Lives on the listener thread; called by the host one message at a time.
class ListenerLoop final : public platform::ListenerDelegate {
 public:
  ListenerLoop(app::AppContext& ctx, platform::ListenerHost& host, platform::WindowId window,
               OwnerGoneHandler on_owner_gone)
      : ctx_(ctx), host_(host), window_(window), on_owner_gone_(std::move(on_owner_gone)) {}

  // Re-registers for change notifications; the first success after a
  // failure (or at start) reports kRegistered, every failure kUnavailable
  // and a retry in kRegistrationRetryPeriod. A lost window is made again
  // first; failing that counts as a failed registration.
  void register_listener() {
    if (window_lost_ && !recreate_window()) {
      registration_failed();
      return;
    }
    host_.remove_clipboard_listener();
    if (host_.add_clipboard_listener()) {
      const bool was_registered = registered_;
      registered_ = true;
      host_.kill_timer(platform::kRegistrationTimer);
      if (!was_registered) call_handler(ListenerEvent::kRegistered);
      return;
    }
    registration_failed();
  }

  // The window went with the host's display connection: the listener is
  // unavailable and is made again on the registration retry schedule.
  void on_window_lost() override {
    log_line("clipboard listener window lost");
    window_lost_ = true;
    recreate_failure_logged_ = false;
    registration_failed();
  }

  // Removes what has expired and sets the expiry timer to the next item
  // due, or stops it. The timer is one-shot in effect: each firing sets it
  // again from the database.
  void expire_secrets() {
    std::optional<std::chrono::milliseconds> next;
    guarded("secret expiry failed", [&] { next = run_expiry_pass(ctx_); });
    if (next) {
      host_.set_timer(platform::kSecretExpiryTimer, *next);
    } else {
      host_.kill_timer(platform::kSecretExpiryTimer);
    }
  }

  // The thread's loop ended by an exception: the listener stays down until
  // the registration retry brings it back.
  void on_loop_failed() { registration_failed(); }

  void on_clipboard_update() override {
    call_handler(ListenerEvent::kClipboardChanged);
    expire_secrets();
  }
  void on_app_message() override {
    call_handler(ListenerEvent::kClipboardChanged);
    expire_secrets();
  }
  // A monotonic timer may not count the time asleep.
  void on_power_resume() override {
    register_listener();
    expire_secrets();
  }
  void on_clipboard_owner_gone(std::uint32_t lost_sequence) override {
    if (!on_owner_gone_) return;
    guarded("lost copy not offered again", [&] { on_owner_gone_(lost_sequence); });
  }
  void on_timer(int timer_id) override {
    if (timer_id == platform::kSecretExpiryTimer) {
      expire_secrets();
    } else if (timer_id == platform::kRegistrationTimer) {
      register_listener();
    } else if (timer_id == platform::kCaptureRetryTimer) {
      host_.kill_timer(platform::kCaptureRetryTimer);
      host_.post_app_message();
    }
  }

 private:
  // Runs `body`; an exception from it (out of memory on a huge read, a
  // thread that could not start) is logged with `what_failed` and dropped,
  // so the listener keeps listening.
  template <typename Body>
  void guarded(const char* what_failed, Body&& body) {
    try {
      body();
    } catch (const std::exception& e) {
      log_line(std::string(what_failed) + ": " + e.what());
    } catch (...) {
      log_line(std::string(what_failed) + ": unknown error");
    }
  }

  void call_handler(ListenerEvent event) {
    bool retry = false;
    guarded("clipboard change not handled",
            [&] { retry = handle_listener_event(ctx_, window_, event); });
    if (retry) host_.set_timer(platform::kCaptureRetryTimer, kCaptureRetryDelay);
  }

  void registration_failed() {
    registered_ = false;
    host_.set_timer(platform::kRegistrationTimer, kRegistrationRetryPeriod);
    call_handler(ListenerEvent::kUnavailable);
  }

  // A new window for the listener; its id replaces the old one wherever
  // the program's own clipboard writes are recognised.
  bool recreate_window() {
    Result<platform::WindowId> window = host_.create_window();
    if (!window.ok()) {
      if (!recreate_failure_logged_) log_line("clipboard listener: " + window.message());
      recreate_failure_logged_ = true;
      return false;
    }
    window_ = *window;
    ctx_.state.monitor_hwnd.store(window_);
    window_lost_ = false;
    log_line("clipboard listener window made again");
    return true;
  }

  app::AppContext& ctx_;
  platform::ListenerHost& host_;
  platform::WindowId window_;
  const OwnerGoneHandler on_owner_gone_;
  bool registered_ = false;
  bool window_lost_ = false;
  bool recreate_failure_logged_ = false;
};

}  // namespace

ClipboardListener::ClipboardListener(platform::ListenerHost& host, std::thread thread,
                                     platform::WindowId window,
                                     std::shared_ptr<std::atomic<bool>> stopping)
    : host_(host), thread_(std::move(thread)), window_(window), stopping_(std::move(stopping)) {}

ClipboardListener::~ClipboardListener() { stop(); }

void ClipboardListener::stop() {
  if (!thread_.joinable()) return;
  stopping_->store(true);
  host_.stop();
  thread_.join();
}

Result<std::unique_ptr<ClipboardListener>> start_clipboard_listener(
    app::AppContext& ctx, OwnerGoneHandler on_owner_gone) {
  platform::ListenerHost& host = ctx.platform.listener_host;
  std::promise<Result<platform::WindowId>> started;
  auto reply = started.get_future();
  auto stopping = std::make_shared<std::atomic<bool>>(false);
  // The promise moves into the thread so its last use never races the
  // caller's return.
  std::thread thread([&ctx, &host, started = std::move(started), stopping,
                      on_owner_gone = std::move(on_owner_gone)]() mutable {
    base::name_this_thread("clipboard-monitor");
    Result<platform::WindowId> window = host.create_window();
    if (!window.ok()) {
      started.set_value(window.error());
      return;
    }
    ListenerLoop loop(ctx, host, *window, std::move(on_owner_gone));
    loop.register_listener();
    loop.expire_secrets();
    started.set_value(*window);
    // The loop ends normally only when asked to stop. When the host itself
    // fails, the listener reports itself unavailable and its loop starts
    // again after the registration retry period.
    for (;;) {
      try {
        host.run(loop);
        return;
      } catch (const std::exception& e) {
        log_line(std::string("clipboard listener loop failed: ") + e.what());
      } catch (...) {
        log_line("clipboard listener loop failed: unknown error");
      }
      if (stopping->load()) return;
      loop.on_loop_failed();
      ctx.platform.clock.sleep_for(kRegistrationRetryPeriod);
      if (stopping->load()) return;
    }
  });
  Result<platform::WindowId> window = reply.get();
  if (!window.ok()) {
    thread.join();
    return window.error();
  }
  return std::make_unique<ClipboardListener>(host, std::move(thread), *window, std::move(stopping));
}

}  // namespace pelta::capture
