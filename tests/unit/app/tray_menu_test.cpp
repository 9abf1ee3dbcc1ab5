// Tray states, icons, menu and icon handlers.
#include "app/tray_menu.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <vector>

#include "app/tray_icons.h"
#include "app_fixture.h"
#include "state/status.h"

namespace pelta::app {
namespace {

using TrayTest = AppShellTest;

// Width and height stay 0 unless the whole decode succeeded. On a failed decode rgba may already
// have its size, so check the dimensions before reading pixels.
struct DecodedIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes to four bytes per pixel, whatever format the PNG uses. The context reads from the
// caller's bytes without copying them, which is fine because it is freed before the function
// returns.
DecodedIcon decode(std::span<const std::uint8_t> png) {
  DecodedIcon icon;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr ihdr{};
  std::size_t size = 0;
  // The header gives the dimensions and the size call gives the buffer length, so both have to
  // succeed before rgba can be sized.
  if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    icon.rgba.resize(size);
    if (spng_decode_image(ctx, icon.rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0) {
      icon.width = ihdr.width;
      icon.height = ihdr.height;
    }
  }
  // Reached on success and on failure alike, so the context is not leaked when a step above fails.
  spng_ctx_free(ctx);
  return icon;
}

// Copies the span into a vector because std::span has no equality operator, and the icon tests
// compare contents.
std::vector<std::uint8_t> bytes(std::span<const std::uint8_t> span) {
  return {span.begin(), span.end()};
}

TEST(TrayIcons, AreTwoDistinct32By32Images) {
  const DecodedIcon recording = decode(recording_icon_png());
  const DecodedIcon paused = decode(paused_icon_png());
  // These are assertions that stop the test, because the pixel lookups below would read outside an
  // empty buffer after a failed decode.
  ASSERT_EQ(recording.width, 32u);
  ASSERT_EQ(recording.height, 32u);
  ASSERT_EQ(paused.width, 32u);
  ASSERT_EQ(paused.height, 32u);
  EXPECT_NE(recording.rgba, paused.rgba);
  // Rounded square: the corner is transparent, the middle opaque.
  EXPECT_EQ(recording.rgba[3], 0);
  // The alpha byte of the pixel at row 16, column 16: (16 × 32 + 16) × 4 + 3 = 2115, within the
  // 4096 bytes of a 32 × 32 image.
  EXPECT_EQ(recording.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(TrayState, FollowsConsentAndRecording) {
  const TrayState recording = tray_state(true, true);
  EXPECT_EQ(bytes(recording.icon_png), bytes(recording_icon_png()));
  EXPECT_EQ(recording.tooltip, "Pelta — recording");
  EXPECT_EQ(recording.toggle_text, "Pause recording");

  const TrayState paused = tray_state(true, false);
  EXPECT_EQ(bytes(paused.icon_png), bytes(paused_icon_png()));
  EXPECT_EQ(paused.tooltip, "Pelta — recording paused");
  EXPECT_EQ(paused.toggle_text, "Resume recording");

  // Before consent the icon is the same as when paused, so only the tooltip and the toggle text
  // tell the two states apart.
  const TrayState setup = tray_state(false, false);
  EXPECT_EQ(bytes(setup.icon_png), bytes(paused_icon_png()));
  EXPECT_EQ(setup.tooltip, "Pelta — recording off (setup needed)");
  EXPECT_EQ(setup.toggle_text, "Start recording…");
}

TEST_F(TrayTest, FirstStartShowsSetupNeededAndToggleOpensSettings) {
  ASSERT_TRUE(build_tray(ctx()).ok());
  const auto items = fake().tray.items();
  ASSERT_EQ(items.size(), 5u);
  // The entries are checked by position as well as by id and text, so the menu order is fixed. The
  // toggle is looked up by id below, since its text changes with the state.
  EXPECT_EQ(items[0], (platform::TrayMenuItem{"open", "Open Pelta"}));
  EXPECT_EQ(items[2], (platform::TrayMenuItem{"settings", "Settings…"}));
  EXPECT_EQ(items[4], (platform::TrayMenuItem{"quit", "Quit Pelta"}));
  EXPECT_EQ(fake().tray.icon(), bytes(paused_icon_png()));
  EXPECT_EQ(fake().tray.tooltip(), "Pelta — recording off (setup needed)");
  EXPECT_EQ(fake().tray.item_text("toggle"), "Start recording…");

  // Without consent the switch is refused. The tray logs the refusal and opens the settings
  // window, where consent can be given, instead of failing silently.
  fake().tray.ChooseMenuItem("toggle");
  // The queued UI tasks have to run before the settings window can be expected on screen.
  fake().shell.RunUiTasks();
  EXPECT_NE(log_text().find("tray toggle failed: Review the privacy notice and turn on recording "
                            "in Settings first.\n"),
            std::string::npos);
  EXPECT_TRUE(fake().shell.window(platform::kSettingsLabel).visible);
  EXPECT_FALSE(state().recording.load());
  EXPECT_EQ(fake().tray.tooltip(), "Pelta — recording off (setup needed)");
}

// The menu acts on the current state, so the same id "toggle" pauses the first time and resumes
// the second.
TEST_F(TrayTest, ToggleSwitchesBetweenRecordingAndPaused) {
  store_consent(true);
  ASSERT_TRUE(build_tray(ctx()).ok());
  EXPECT_EQ(fake().tray.icon(), bytes(recording_icon_png()));
  EXPECT_EQ(fake().tray.item_text("toggle"), "Pause recording");

  fake().tray.ChooseMenuItem("toggle");
  // The checks follow without running UI tasks: flag, icon, tooltip, menu text and event must all
  // be up to date when the menu handler returns.
  EXPECT_FALSE(state().recording.load());
  EXPECT_EQ(fake().tray.icon(), bytes(paused_icon_png()));
  EXPECT_EQ(fake().tray.tooltip(), "Pelta — recording paused");
  EXPECT_EQ(fake().tray.item_text("toggle"), "Resume recording");
  EXPECT_EQ(last_payload("status-changed")["recording"], false);

  fake().tray.ChooseMenuItem("toggle");
  EXPECT_TRUE(state().recording.load());
  EXPECT_EQ(fake().tray.tooltip(), "Pelta — recording");
  EXPECT_EQ(fake().tray.item_text("toggle"), "Pause recording");
  // With consent given the toggle succeeds, so the detour through the settings window must not
  // happen.
  EXPECT_FALSE(fake().shell.window_exists(platform::kSettingsLabel));
}

TEST_F(TrayTest, LeftClickOpensThePopupInCopyModeAndRightClickDoesNot) {
  ASSERT_TRUE(build_tray(ctx()).ok());
  // A click in the tray leaves the taskbar in front. It is no paste target, hence the payload
  // false further down.
  platform::FakeWindowSpec taskbar;
  taskbar.pid = 77;
  taskbar.class_name = "Shell_TrayWnd";
  taskbar.shell = true;
  fake().desktop.SetForeground(fake().desktop.AddWindow(taskbar));

  // None of these three may open the popup. The press of the left button counts among them, so a
  // click acts once, on its release.
  fake().tray.Click(platform::TrayIconEvent::kRightClick);
  fake().tray.Click(platform::TrayIconEvent::kDoubleClick);
  fake().tray.Click(platform::TrayIconEvent::kLeftButtonDown);
  // The queue is drained before the checks, so an opening that one of these clicks had queued
  // would not go unseen.
  fake().shell.RunUiTasks();
  EXPECT_FALSE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(fake().shell.event_count("popup-shown"), 0);

  fake().tray.Click(platform::TrayIconEvent::kLeftClickUp);
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(last_payload("popup-shown"), false);
}

TEST_F(TrayTest, QuitRemovesTheIconAndExitsWithStatusZero) {
  ASSERT_TRUE(build_tray(ctx()).ok());
  // An unknown id must be ignored. This comes before "quit" because the exit status has to be
  // empty first.
  fake().tray.ChooseMenuItem("unknown");
  EXPECT_FALSE(fake().shell.exit_status().has_value());
  fake().tray.ChooseMenuItem("quit");
  // The exit status is optional, so comparing it with 0 also proves that an exit was requested.
  EXPECT_EQ(fake().shell.exit_status(), 0);
  EXPECT_FALSE(fake().tray.exists());
}

TEST_F(TrayTest, FailureToCreateTheIconIsReported) {
  // The failure is set up before build_tray, whose result must carry the message unchanged so that
  // the caller can report it.
  fake().tray.FailCreate("no notification area");
  auto built = build_tray(ctx());
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.message(), "no notification area");
  refresh_tray(ctx());  // no icon: nothing to bring up to date
  EXPECT_EQ(fake().tray.set_icon_calls(), 0);
}

}  // namespace
}  // namespace pelta::app
