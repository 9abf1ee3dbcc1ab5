// DesktopCore: the core's capture path on the real ports of a desktop
// backend (the shell, tray, autostart and updater stay fakes): a real
// database file, the listener thread "clipboard-monitor" with the re-offer
// hooked in as the program does, and a hook on every committed capture
// ("history-changed"). `Rig` (X11Rig, WaylandRig) brings up the backend
// on its private session. Used by the capture tests and benches.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "capture/listener.h"
#include "db/open.h"
#include "paste/reoffer.h"
#include "platform/fake/fake_platform.h"
#include "platform/session.h"
#include "platform/system_clock.h"
#include "state/app_state.h"
#include "state/context.h"
#include "state/events.h"
#include "support/fake_core.h"

namespace pelta::testing {

// Generous: a loaded 2-core machine under a sanitizer.
inline constexpr std::chrono::seconds kDesktopCoreTimeout{20};

template <typename Rig>
class DesktopCore {
 public:
  explicit DesktopCore(platform::SessionInfo session = {}) {
    close_log_for_testing();
    open_log(rig_.dir().path() / "pelta.log");
    auto opened = db::open_database(rig_.dir().path() / "pelta.db");
    if (!opened.ok() || !rig_.ok()) return;
    state_ = std::make_unique<app::AppState>(rig_.dir().path() / "pelta.db", std::move(*opened),
                                             recording_settings());
    auto& b = rig_.ports();
    platform_ = std::make_unique<platform::Platform>(platform::Platform{
        clock_, b.clipboard(), b.listener_host(), b.desktop(), b.keyboard(), b.hotkeys(),
        fakes_->tray, fakes_->autostart, fakes_->shell, fakes_->http});
    platform_->session = std::move(session);
    ctx_ = std::make_unique<app::AppContext>(app::AppContext{*state_, *platform_});
    fakes_->shell.SetEmitObserver([this](std::string_view event) {
      if (event != app::kHistoryChanged) return;
      std::lock_guard lock(mutex_);
      ++commits_;
      if (on_commit_) on_commit_();
      changed_.notify_all();
    });
    auto listener = capture::start_clipboard_listener(
        *ctx_, [this](std::uint32_t lost) { paste::reoffer_lost_copy(*ctx_, lost); });
    if (!listener.ok()) return;
    listener_ = std::move(*listener);
    state_->monitor_hwnd = listener_->window();
  }
  ~DesktopCore() {
    listener_.reset();
    close_log_for_testing();
  }
  bool ok() const { return listener_ != nullptr; }
  Rig& rig() { return rig_; }
  app::AppState& state() { return *state_; }
  app::AppContext& ctx() { return *ctx_; }
  platform::WindowId listener_window() const { return listener_->window(); }

  // Runs on the listener thread after each commit (for the bench's clock).
  void set_on_commit(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_commit_ = std::move(hook);
  }
  // True when the program's log holds `fragment`.
  bool logged(std::string_view fragment) {
    return read_file(rig_.dir().path() / "pelta.log").find(fragment) != std::string::npos;
  }
  int commits() {
    std::lock_guard lock(mutex_);
    return commits_;
  }
  // Waits until `count` commits happened. False on timeout.
  bool wait_for_commits(int count, std::chrono::milliseconds timeout = kDesktopCoreTimeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return commits_ >= count; });
  }
  // Contents of all items, most recently used first.
  std::vector<std::string> Contents() {
    std::lock_guard lock(state_->db_mutex);
    std::vector<std::string> out;
    auto query =
        state_->db->prepare("SELECT content FROM entries ORDER BY last_used_at DESC, id DESC");
    if (!query.ok()) return out;
    for (;;) {
      auto row = query->step();
      if (!row.ok() || !*row) break;
      out.push_back(query->column_text(0));
    }
    return out;
  }

 private:
  Rig rig_;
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
