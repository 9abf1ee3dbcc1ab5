// Tests of the fakes' own knobs that other tests rely on, and of where
// they are as strict as the real ports: the clock's sleeps, scheduled focus
// and key releases, the shell's wiring to the desktop and its UI queue, a
// hotkey press's focus loss, the time a hung check takes and the formats
// served.
#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

namespace pelta::platform {
namespace {

using std::chrono::milliseconds;

// Wall and monotonic time move together here: 1000 + 25 slept + 5 advanced reads 1030, and the
// monotonic side gains the same 30 ms. sleeps() records the sleep_for but not the Advance, so a
// test can tell a caller that waited from time that merely passed.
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

// Both changes are due 50 ms ahead on the fake clock. The checks at 49 and 50 ms pin the boundary:
// nothing happens early, and reaching the due time is enough, with no UI queue to run.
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
  // b is still open, yet closing the focused window gives the focus to nobody: a test that needs
  // another window in front has to say so itself.
  fakes->desktop.CloseWindow(a);
  EXPECT_EQ(fakes->desktop.foreground_window(), kNoWindow);
}

TEST(FakeShellTest, ShownWindowsAreOwnWindowsOnTheDesktop) {
  auto fakes = CreateFakePlatform();
  // The popup has a window handle from the start, before it is shown, while the settings window
  // has none until create_window below.
  const auto popup = fakes->shell.window_handle(kPopupLabel);
  EXPECT_EQ(fakes->desktop.window_facts(popup).pid, fakes->desktop.own_pid());
  EXPECT_EQ(fakes->shell.window_handle(kSettingsLabel), kNoWindow);
  const auto app = fakes->desktop.AddAppWindow(1, "/bin/a", "a");
  // As in GTK, the window calls take effect on the next turn of the UI queue.
  fakes->shell.show_window(kPopupLabel);
  fakes->shell.focus_window(kPopupLabel);
  EXPECT_FALSE(fakes->shell.window_visible(kPopupLabel));
  EXPECT_EQ(fakes->desktop.foreground_window(), app);
  EXPECT_EQ(fakes->shell.RunUiTasks(), 2);
  EXPECT_TRUE(fakes->shell.window_visible(kPopupLabel));
  EXPECT_EQ(fakes->desktop.foreground_window(), popup);
  fakes->shell.hide_window(kPopupLabel);
  EXPECT_EQ(fakes->desktop.foreground_window(), popup);
  // A task run inline runs behind the queued window call.
  bool hidden_before_task = false;
  // The flag is read right after this call with no RunUiTasks between, so the call has to run the
  // queued hide and then the task before it returns. The capture of a local by reference rests on
  // that too.
  fakes->shell.run_on_ui_thread(
      [&] { hidden_before_task = !fakes->shell.window_visible(kPopupLabel); });
  EXPECT_TRUE(hidden_before_task);
  // Hiding the focused popup does not hand the focus back to app, although that window is still
  // open.
  EXPECT_EQ(fakes->desktop.foreground_window(), kNoWindow);
  ASSERT_TRUE(fakes->shell.create_window(kSettingsLabel));
  EXPECT_TRUE(fakes->desktop.is_window(fakes->shell.window_handle(kSettingsLabel)));
  fakes->shell.DestroyWindow(kSettingsLabel);
  EXPECT_FALSE(fakes->shell.window_exists(kSettingsLabel));
}

// A shortcut's key grab takes the focus from the focused window at every
// press (X11): the press is handled first, then the loss is reported
// through the UI queue, ahead of the window calls the press queued.
TEST(FakeHotkeysTest, APressCostsTheFocusedPopupItsFocusAfterThePress) {
  auto fakes = CreateFakePlatform();
  const Accelerator key{kModControl | kModShift, 'V'};
  ASSERT_TRUE(fakes->hotkeys.register_hotkey(key).ok());
  std::vector<std::string> seen;
  fakes->hotkeys.set_handler([&](const Accelerator&, HotkeyState state) {
    seen.push_back(state == HotkeyState::kPressed ? "press" : "other");
    fakes->shell.hide_window(kPopupLabel);
  });
  fakes->shell.set_window_event_handler([&](std::string_view label, WindowEvent event) {
    // Visibility at the moment of the report reveals the order: "(shown)" means the loss ran
    // before the hide that the hotkey handler queued.
    if (event == WindowEvent::kFocusLost) {
      seen.push_back(std::string(label) + " lost focus" +
                     (fakes->shell.window_visible(kPopupLabel) ? " (shown)" : " (hidden)"));
    }
  });

  fakes->desktop.AddAppWindow(1, "/bin/a", "a");
  ASSERT_TRUE(fakes->hotkeys.Press(key));
  fakes->shell.RunUiTasks();
  EXPECT_EQ(seen, std::vector<std::string>{"press"}) << "no window of ours had the focus";

  seen.clear();
  fakes->shell.show_window(kPopupLabel);
  fakes->shell.focus_window(kPopupLabel);
  fakes->shell.RunUiTasks();
  // Hold with 2 gives four events, one press and three in other states. They are in the log before
  // RunUiTasks, so the handler runs inside the call, while the focus loss waits for the queue.
  ASSERT_TRUE(fakes->hotkeys.Hold(key, 2));
  EXPECT_EQ(seen, (std::vector<std::string>{"press", "other", "other", "other"}));
  fakes->shell.RunUiTasks();
  EXPECT_EQ(seen, (std::vector<std::string>{"press", "other", "other", "other",
                                            "popup lost focus (shown)"}))
      << "one loss per press, reported before the hide the press queued";
  EXPECT_FALSE(fakes->shell.window_visible(kPopupLabel));
}

// Time is read around a single is_hung call, so each row shows what that call costs on the fake
// clock: 1 ms for a window that answers, 2000 ms for a hung one. An id that belongs to no window
// costs 1 ms and counts as not hung.
TEST(FakeDesktopTest, AskingWhetherAWindowIsHungTakesAPingsTime) {
  auto fakes = CreateFakePlatform();
  const auto answers = fakes->desktop.AddAppWindow(1, "/bin/a", "a");
  const auto hung = fakes->desktop.AddAppWindow(2, "/bin/b", "b");
  fakes->desktop.SetHung(hung);
  const struct {
    WindowId window;
    bool hung;
    std::int64_t elapsed_ms;
  } cases[] = {{answers, false, 1}, {hung, true, 2000}, {0xDEAD, false, 1}};
  for (const auto& c : cases) {
    const std::int64_t before = fakes->clock.elapsed_ms();
    EXPECT_EQ(fakes->desktop.is_hung(c.window), c.hung);
    EXPECT_EQ(fakes->clock.elapsed_ms() - before, c.elapsed_ms) << c.window;
  }
  fakes->desktop.SetPingTimes(milliseconds(3), milliseconds(500));
  const std::int64_t before = fakes->clock.elapsed_ms();
  EXPECT_TRUE(fakes->desktop.is_hung(hung));
  EXPECT_EQ(fakes->clock.elapsed_ms() - before, 500);
  EXPECT_TRUE(fakes->clock.sleeps().empty()) << "time passes, the caller does not sleep";
}

// The Linux backends serve only two standard formats; the fake serves no
// more, whatever another application put there.
TEST(FakeClipboardTest, StandardFormatsTheLinuxBackendsLackAreRefused) {
  auto fakes = CreateFakePlatform();
  FakeClipboard& clipboard = fakes->clipboard;
  EXPECT_EQ(clipboard.register_format(""), kNoFormat);
  const FormatId never_registered = FakeClipboard::kFirstRegisteredFormat + 100;
  clipboard.SetContents(0x1234, {{kFormatDibV5, {5}}, {kFormatDib, {8}}, {never_registered, {1}}});
  EXPECT_FALSE(clipboard.is_format_available(kFormatDibV5));
  EXPECT_FALSE(clipboard.is_format_available(never_registered));
  EXPECT_TRUE(clipboard.is_format_available(kFormatDib));
  ASSERT_TRUE(clipboard.open(0x5E00));
  EXPECT_EQ(clipboard.read(kFormatDibV5, 100).kind, FormatRead::Kind::kAbsent);
  EXPECT_EQ(clipboard.read(kFormatDib, 100).bytes, std::vector<std::uint8_t>{8});
  ASSERT_TRUE(clipboard.empty().ok());
  const std::uint8_t bytes[] = {1};
  EXPECT_EQ(clipboard.set_data(kFormatDibV5, bytes).message(), "The format is not registered.");
  EXPECT_EQ(clipboard.set_data(never_registered, bytes).message(), "The format is not registered.");
  // 'a' and its terminator as little-endian UTF-16. This write succeeds in the same session, so
  // the two refusals above are due to their formats alone.
  EXPECT_TRUE(clipboard.set_data(kFormatUnicodeText, std::vector<std::uint8_t>{'a', 0, 0, 0}).ok());
  clipboard.close();
}

// 40 bytes in chunks of 16 arrive as 16, 16 and 8; progress reports the running sum, so 16, 32,
// 40, with the total known from the first call on.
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
  // One byte under the body's 40: the request fails as a whole instead of returning a shortened
  // body.
  request.max_bytes = 39;
  EXPECT_FALSE(http.get(request).ok());
  // A URL that was never served is an error of the call, not a response with an error status.
  EXPECT_FALSE(http.get({.url = "https://unknown/"}).ok());
}

}  // namespace
}  // namespace pelta::platform
