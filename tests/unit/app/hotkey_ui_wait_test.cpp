// A shortcut change whose registration waits for the UI thread, as on a
// real desktop, while the UI thread runs the tray's recording switch or
// follows a key changed in the desktop's settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "app/hotkey.h"
#include "app/tray_menu.h"
#include "app_fixture.h"

namespace pelta::app {
namespace {

using HotkeyUiWaitTest = AppShellTest;

constexpr auto kDeadlockTimeout = std::chrono::seconds(20);

// A UI thread: runs the fake shell's queued tasks until stopped.
class UiLoop {
 public:
  explicit UiLoop(platform::FakeShell& shell) : shell_(shell) {
    shell_.QueueUiTasks(true);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (shell_.RunUiTasks() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~UiLoop() {
    stop_.store(true);
    thread_.join();
    shell_.QueueUiTasks(false);
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  platform::FakeShell& shell_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// set_hotkey(`accelerator`) on a worker thread; when it does not finish in
// time it deadlocked with `other`, and the program ends with that verdict
// (the threads cannot be joined).
Result<db::Settings> set_hotkey_or_exit(AppContext& ctx, const std::string& accelerator,
                                        const std::string& other) {
  auto done = std::async(std::launch::async, [&] { return set_hotkey(ctx, accelerator); });
  if (done.wait_for(kDeadlockTimeout) != std::future_status::ready) {
    std::fputs(("set_hotkey and " + other + " deadlocked\n").c_str(), stderr);
    std::_Exit(EXIT_FAILURE);
  }
  return done.get();
}

TEST_F(HotkeyUiWaitTest, TrayToggleDuringRegistrationDoesNotDeadlock) {
  store_consent(true);
  ASSERT_TRUE(build_tray(ctx()).ok());
  register_startup_hotkey(ctx());
  UiLoop ui(fake().shell);

  // Just before the registration is queued for the UI thread, the user
  // picks "Pause recording" in the tray: that runs on the UI thread first
  // and changes the settings while set_hotkey is under way.
  std::atomic<bool> toggled{false};
  fake().hotkeys.WaitForUiThread(fake().shell, ui.id(), [&] {
    if (toggled.exchange(true)) return;
    fake().shell.run_on_ui_thread([&] { on_tray_menu_item(ctx(), kTrayItemToggle); });
  });

  auto saved = set_hotkey_or_exit(ctx(), "Alt+Shift+K", "the tray's recording switch");
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(saved->hotkey, "Alt+Shift+K");

  // Both changes stand: the new shortcut and the paused recording.
  const db::Settings settings = state().settings_snapshot();
  EXPECT_EQ(settings.hotkey, "Alt+Shift+K");
  EXPECT_FALSE(settings.recording_enabled);
  EXPECT_FALSE(state().recording.load());
  ASSERT_EQ(fake().hotkeys.registered().size(), 1u);
}

TEST_F(HotkeyUiWaitTest, AChangeInTheDesktopDuringRegistrationDoesNotDeadlock) {
  install_hotkey_handler(ctx());
  register_startup_hotkey(ctx());
  UiLoop ui(fake().shell);

  // Just before the registration is queued for the UI thread, the desktop
  // announces a key the user chose in its settings: the UI thread follows
  // it while set_hotkey holds its lock.
  const platform::Accelerator from_desktop{platform::kModControl | platform::kModAlt, 'L'};
  std::atomic<bool> changed{false};
  fake().hotkeys.WaitForUiThread(fake().shell, ui.id(), [&] {
    if (changed.exchange(true)) return;
    fake().shell.run_on_ui_thread([&] { fake().hotkeys.ChangedInDesktop(from_desktop); });
  });

  auto saved = set_hotkey_or_exit(ctx(), "Alt+Shift+K", "a change from the desktop");
  ASSERT_TRUE(saved.ok()) << saved.message();
  // The registration came after the desktop's change: the newer key stands
  // in the settings and on the desktop.
  EXPECT_EQ(state().settings_snapshot().hotkey, "Alt+Shift+K");
  const platform::Accelerator chosen{platform::kModAlt | platform::kModShift, 'K'};
  EXPECT_EQ(fake().hotkeys.registered(), std::vector<platform::Accelerator>{chosen});
  EXPECT_NE(log_text().find("shortcut changed in the desktop's settings to Control+Alt+L\n"),
            std::string::npos);
}

}  // namespace
}  // namespace pelta::app
