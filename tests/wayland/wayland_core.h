// WaylandCore: the core's capture path on the real Wayland ports of a
// private headless sway (the shell, tray, autostart and updater stay
// fakes): a real database file, the listener thread "clipboard-monitor"
// and a hook on every committed capture ("history-changed"). Used by the
// capture bench.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/log.h"
#include "capture/listener.h"
#include "db/open.h"
#include "platform/fake/fake_platform.h"
#include "platform/system_clock.h"
#include "state/app_state.h"
#include "state/context.h"
#include "state/events.h"
#include "support/fake_core.h"
#include "wayland/wayland_session.h"

namespace pelta::testing {

class WaylandCore {
 public:
  WaylandCore() {
    close_log_for_testing();
    open_log(rig_.dir().path() / "pelta.log");
    auto opened = db::open_database(rig_.dir().path() / "pelta.db");
    if (!opened.ok() || !rig_.ok()) return;
    state_ = std::make_unique<app::AppState>(rig_.dir().path() / "pelta.db", std::move(*opened),
                                             recording_settings());
    auto& w = rig_.backend();
    platform_ = std::make_unique<platform::Platform>(platform::Platform{
        clock_, w.clipboard(), w.listener_host(), w.desktop(), w.keyboard(), w.hotkeys(),
        fakes_->tray, fakes_->autostart, fakes_->shell, fakes_->http});
    platform_->session.window_class_is_app_id = true;
    ctx_ = std::make_unique<app::AppContext>(app::AppContext{*state_, *platform_});
    fakes_->shell.SetEmitObserver([this](std::string_view event) {
      if (event != app::kHistoryChanged) return;
      std::lock_guard lock(mutex_);
      ++commits_;
      if (on_commit_) on_commit_();
      changed_.notify_all();
    });
    auto listener = capture::start_clipboard_listener(*ctx_);
    if (!listener.ok()) return;
    listener_ = std::move(*listener);
    state_->monitor_hwnd = listener_->window();
  }
  ~WaylandCore() {
    listener_.reset();
    close_log_for_testing();
  }
  bool ok() const { return listener_ != nullptr; }
  WaylandRig& rig() { return rig_; }

  // Runs on the listener thread after each commit (for the bench's clock).
  void set_on_commit(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_commit_ = std::move(hook);
  }
  int commits() {
    std::lock_guard lock(mutex_);
    return commits_;
  }
  // Waits until `count` commits happened. False on timeout.
  bool wait_for_commits(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return commits_ >= count; });
  }

 private:
  WaylandRig rig_;
  platform::SystemClock clock_;
  std::unique_ptr<platform::FakePlatform> fakes_ = platform::CreateFakePlatform();
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<app::AppContext> ctx_;
  std::unique_ptr<capture::ClipboardListener> listener_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int commits_ = 0;
  std::function<void()> on_commit_;
};

}  // namespace pelta::testing
