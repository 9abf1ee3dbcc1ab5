// Tests of the fakes' own knobs that other tests rely on: the clock's
// sleeps, scheduled focus and key releases, and the shell's wiring to the
// desktop.
#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

namespace pelta::platform {
namespace {

using std::chrono::milliseconds;

TEST(FakeClockTest, SleepingAdvancesBothClocks) {
  FakeClock clock(1000);
  const auto start = clock.monotonic();
  clock.sleep_for(milliseconds(25));
  clock.Advance(milliseconds(5));
  EXPECT_EQ(clock.now_unix_ms(), 1030);
  EXPECT_EQ(clock.monotonic() - start, milliseconds(30));
  EXPECT_EQ(clock.sleeps(), std::vector<milliseconds>{milliseconds(25)});
  clock.SetNowUnixMs(0);
  EXPECT_EQ(clock.monotonic() - start, milliseconds(30)) << "monotonic time never goes back";
}

TEST(FakeDesktopTest, ScheduledFocusAndKeyReleasesFollowTheClock) {
  auto fakes = CreateFakePlatform();
  const auto a = fakes->desktop.AddAppWindow(1, "/bin/a", "a");
  const auto b = fakes->desktop.AddAppWindow(2, "/bin/b", "b");
  EXPECT_EQ(fakes->desktop.foreground_window(), b);
  fakes->desktop.ScheduleForeground(a, milliseconds(50));
  fakes->keyboard.Press(kVkLShift);
  fakes->keyboard.ReleaseAfter(kVkLShift, milliseconds(50));
  fakes->clock.Advance(milliseconds(49));
  EXPECT_EQ(fakes->desktop.foreground_window(), b);
  EXPECT_TRUE(fakes->keyboard.is_key_held(kVkLShift));
  fakes->clock.Advance(milliseconds(1));
  EXPECT_EQ(fakes->desktop.foreground_window(), a);
  EXPECT_FALSE(fakes->keyboard.is_key_held(kVkLShift));
  EXPECT_EQ(fakes->desktop.top_level_windows().front().window, a) << "in front = top of z-order";
  fakes->desktop.CloseWindow(a);
  EXPECT_EQ(fakes->desktop.foreground_window(), kNoWindow);
}

TEST(FakeShellTest, ShownWindowsAreOwnWindowsOnTheDesktop) {
  auto fakes = CreateFakePlatform();
  const auto popup = fakes->shell.window_handle(kPopupLabel);
  EXPECT_EQ(fakes->desktop.window_facts(popup).pid, fakes->desktop.own_pid());
  EXPECT_EQ(fakes->shell.window_handle(kSettingsLabel), kNoWindow);
  fakes->shell.show_window(kPopupLabel);
  fakes->shell.focus_window(kPopupLabel);
  EXPECT_EQ(fakes->desktop.foreground_window(), popup);
  fakes->shell.hide_window(kPopupLabel);
  EXPECT_EQ(fakes->desktop.foreground_window(), kNoWindow);
  ASSERT_TRUE(fakes->shell.create_window(kSettingsLabel));
  EXPECT_TRUE(fakes->desktop.is_window(fakes->shell.window_handle(kSettingsLabel)));
  fakes->shell.DestroyWindow(kSettingsLabel);
  EXPECT_FALSE(fakes->shell.window_exists(kSettingsLabel));
}

TEST(FakeHttpTest, ServesChunksWithProgress) {
  FakeHttp http;
  http.Serve("https://x/latest.json", 200, std::string(40, 'a'));
  http.SetChunkSize(16);
  std::vector<std::uint64_t> seen;
  HttpRequest request{.url = "https://x/latest.json", .max_bytes = 1000};
  request.progress = [&](std::uint64_t got, std::optional<std::uint64_t> total) {
    EXPECT_EQ(total, 40u);
    seen.push_back(got);
  };
  auto response = http.get(request);
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{16, 32, 40}));
  request.max_bytes = 39;
  EXPECT_FALSE(http.get(request).ok());
  EXPECT_FALSE(http.get({.url = "https://unknown/"}).ok());
}

}  // namespace
}  // namespace pelta::platform
