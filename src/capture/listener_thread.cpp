// The thread "clipboard-monitor": the listener window's delegate (timers,
// registration, resume) around the capture handler, and its start and stop.
#include <exception>
#include <future>
#include <string>

#include "base/log.h"
#include "base/thread_name.h"
#include "capture/listener.h"
#include "capture/secret_expiry.h"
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
  // and a retry in kRegistrationRetryPeriod.
  void register_listener() {
    host_.remove_clipboard_listener();
    if (host_.add_clipboard_listener()) {
      const bool was_registered = registered_;
      registered_ = true;
      host_.kill_timer(platform::kRegistrationTimer);
      if (!was_registered) call_handler(ListenerEvent::kRegistered);
      return;
    }
    registered_ = false;
    host_.set_timer(platform::kRegistrationTimer, kRegistrationRetryPeriod);
    call_handler(ListenerEvent::kUnavailable);
  }

  // Removes what has expired and sets the expiry timer to the next item
  // due, or stops it. The timer is one-shot in effect: each firing sets it
  // again from the database.
  void expire_secrets() {
    if (auto next = run_expiry_pass(ctx_)) {
      host_.set_timer(platform::kSecretExpiryTimer, *next);
    } else {
      host_.kill_timer(platform::kSecretExpiryTimer);
    }
  }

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
    if (on_owner_gone_) on_owner_gone_(lost_sequence);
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
  // One failed notification (out of memory on a huge read, a thread that
  // could not start) is logged and dropped; the listener keeps listening.
  void call_handler(ListenerEvent event) {
    bool retry = false;
    try {
      retry = handle_listener_event(ctx_, window_, event);
    } catch (const std::exception& e) {
      log_line(std::string("clipboard change not handled: ") + e.what());
    } catch (...) {
      log_line("clipboard change not handled: unknown error");
    }
    if (retry) host_.set_timer(platform::kCaptureRetryTimer, kCaptureRetryDelay);
  }

  app::AppContext& ctx_;
  platform::ListenerHost& host_;
  const platform::WindowId window_;
  const OwnerGoneHandler on_owner_gone_;
  bool registered_ = false;
};

}  // namespace

ClipboardListener::ClipboardListener(platform::ListenerHost& host, std::thread thread,
                                     platform::WindowId window)
    : host_(host), thread_(std::move(thread)), window_(window) {}

ClipboardListener::~ClipboardListener() { stop(); }

void ClipboardListener::stop() {
  if (!thread_.joinable()) return;
  host_.stop();
  thread_.join();
}

Result<std::unique_ptr<ClipboardListener>> start_clipboard_listener(
    app::AppContext& ctx, OwnerGoneHandler on_owner_gone) {
  platform::ListenerHost& host = ctx.platform.listener_host;
  std::promise<Result<platform::WindowId>> started;
  auto reply = started.get_future();
  // The promise moves into the thread so its last use never races the
  // caller's return.
  std::thread thread([&ctx, &host, started = std::move(started),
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
    host.run(loop);
  });
  Result<platform::WindowId> window = reply.get();
  if (!window.ok()) {
    thread.join();
    return window.error();
  }
  return std::make_unique<ClipboardListener>(host, std::move(thread), *window);
}

}  // namespace pelta::capture
