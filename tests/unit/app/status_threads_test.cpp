// The status, tray and popup paths used at once from several threads, as the
// listener, the command workers and the UI thread use them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/hotkey.h"
#include "app/status_commands.h"
#include "app/tray_menu.h"
#include "app_fixture.h"
#include "popup/popup.h"
#include "state/status.h"

namespace pelta::app {
namespace {

using StatusThreadsTest = AppShellTest;

constexpr int kRoundsPerThread = 50;

TEST_F(StatusThreadsTest, ConcurrentSwitchesNoticesAndSnapshotsStayConsistent) {
  store_consent(true);
  ASSERT_TRUE(build_tray(ctx()).ok());
  register_startup_hotkey(ctx());

  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // command worker: the recording switch
    for (int i = 0; i < kRoundsPerThread; ++i) (void)set_recording(ctx(), i % 2 == 0);
  });
  threads.emplace_back([&] {  // listener: notices and health
    for (int i = 0; i < kRoundsPerThread; ++i) {
      set_notice(ctx(), "notice " + std::to_string(i));
      state().monitor_ok = i % 2 == 0;
    }
  });
  threads.emplace_back([&] {  // command worker: registrations and dismissals
    for (int i = 0; i < kRoundsPerThread; ++i) {
      (void)register_hotkey(ctx(), i % 2 == 0 ? "Alt+Shift+C" : "CommandOrControl+Shift+V",
                            std::nullopt);
      (void)dismiss_notice(ctx());
    }
  });
  threads.emplace_back([&] {  // UI thread: popup and tray
    for (int i = 0; i < kRoundsPerThread; ++i) {
      show_popup(ctx(), true);
      hide_popup(ctx());
      refresh_tray(ctx());
    }
  });
  for (auto& thread : threads) thread.join();

  // The last switch turned recording off; flag, settings and tray agree.
  const StatusRecord status = status_snapshot(state());
  EXPECT_FALSE(status.recording);
  EXPECT_FALSE(state().settings_snapshot().recording_enabled);
  EXPECT_EQ(fake().tray.tooltip(), "Pelta — recording paused");
  EXPECT_EQ(fake().tray.item_text("toggle"), "Resume recording");
  EXPECT_EQ(fake().hotkeys.registered().size(), 1u);
}

}  // namespace
}  // namespace pelta::app
