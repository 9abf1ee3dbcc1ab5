// Showing, placing and hiding the popup, its window events and "set_preview".
#include "popup/popup.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app_fixture.h"

namespace pelta::app {
namespace {

using platform::Rect;

// A 150 % monitor right of the fake primary one (1920 × 1080 at 96 DPI).
const platform::MonitorInfo kScaledMonitor{Rect{1920, 0, 1920, 1080}, Rect{1920, 0, 1920, 1040},
                                           144};

// The fixture puts a second monitor at 144 DPI beside the primary one, so a wrong monitor or a
// wrong scale shows up as a wrong rectangle. On the scaled monitor a width of 540 becomes 810
// pixels.
class PopupTest : public AppShellTest {
 protected:
  // The base SetUp runs first because the two calls after it already use fake() and ctx(). The
  // handler is what connects window events such as focus loss to the popup, and
  // FocusLossAndCloseRequestHideIt relies on it.
  void SetUp() override {
    AppShellTest::SetUp();
    fake().desktop.AddMonitor(kScaledMonitor);
    install_popup_window_handler(ctx());
  }

  // The window spans x 2300 to 3100 and y 200 to 800, so it lies wholly on the scaled monitor,
  // which begins at x = 1920. The caller must still bring it to the foreground to make it the
  // target.
  platform::WindowId add_editor_on_scaled_monitor() {
    fake().desktop.AddProcess(600, "/usr/bin/gedit");
    platform::FakeWindowSpec spec;
    spec.pid = 600;
    spec.title = "notes.txt";
    spec.rect = Rect{2300, 200, 800, 600};
    return fake().desktop.AddWindow(spec);
  }

  // Returns a copy taken under popup_target_mutex, so the expectations run without holding the
  // lock.
  PasteTarget stored_target() {
    std::lock_guard lock(state().popup_target_mutex);
    return state().popup_target;
  }

  Rect popup_rect_now() { return fake().shell.window(platform::kPopupLabel).rect; }
};

TEST_F(PopupTest, OpensOnTheTargetsMonitorAndRemembersIt) {
  // With the preview off the popup is 870 pixels high here instead of 1004. The call also
  // announces "settings-changed", which is why the events are cleared before show_popup.
  ASSERT_TRUE(set_preview(ctx(), false).ok());
  const platform::WindowId editor = add_editor_on_scaled_monitor();
  fake().desktop.SetForeground(editor);
  fake().shell.ClearEvents();

  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  // margin 18, 810 × 870, x = 1920 + 555, y = min(1040 − 18 − 870, 173).
  EXPECT_EQ(popup_rect_now(), (Rect{2475, 152, 810, 870}));
  EXPECT_EQ(event_names(), std::vector<std::string>{"popup-shown"});
  EXPECT_EQ(last_payload("popup-shown"), true);
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(fake().shell.window(platform::kPopupLabel).focus_count, 1);
  // The foreground window has to be captured before the popup takes the focus, otherwise the popup
  // itself would be in front.
  EXPECT_EQ(stored_target().window, editor);
  EXPECT_TRUE(stored_target().valid);
}

// A window that cannot be pasted into is still stored by its id. Only the valid flag and the
// payload of "popup-shown" say that pasting is off.
TEST_F(PopupTest, ShellAndOwnWindowsAreNoPasteTarget) {
  // The pointer is on the scaled monitor, so a placement by pointer gives x = 1920 + 555 = 2475,
  // while the primary monitor would give 690.
  fake().desktop.SetCursor(platform::Point{2500, 500});
  for (const char* class_name :
       {"Progman", "WorkerW", "Shell_TrayWnd", "Shell_SecondaryTrayWnd", "NotifyIconOverflowWindow",
        "TopLevelWindowForOverflowXamlIsland"}) {
    SCOPED_TRACE(class_name);
    platform::FakeWindowSpec spec;
    spec.pid = 700;
    spec.class_name = class_name;
    const platform::WindowId window = fake().desktop.AddWindow(spec);
    fake().desktop.SetForeground(window);
    show_popup(ctx(), true);
    fake().shell.RunUiTasks();
    EXPECT_EQ(last_payload("popup-shown"), false);
    EXPECT_EQ(stored_target().window, window);
    EXPECT_FALSE(stored_target().valid);
    // Centred on the monitor under the pointer.
    EXPECT_EQ(popup_rect_now().x, 1920 + (1920 - 810) / 2);
    // Each round ends with the popup hidden, so the next class name is tested with a fresh
    // opening.
    hide_popup(ctx());
    fake().shell.RunUiTasks();
  }

  // This window is marked by its shell flag and sets no class name, so the flag alone must rule it
  // out.
  platform::FakeWindowSpec dock;
  dock.pid = 701;
  dock.shell = true;
  fake().desktop.SetForeground(fake().desktop.AddWindow(dock));
  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  EXPECT_FALSE(stored_target().valid);
  hide_popup(ctx());
  fake().shell.RunUiTasks();

  // The settings window belongs to the application itself. It has to exist before its fixed id can
  // be put in the foreground.
  ASSERT_TRUE(fake().shell.create_window(platform::kSettingsLabel));
  fake().desktop.SetForeground(platform::FakeShell::kSettingsWindow);
  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  EXPECT_EQ(stored_target().window, platform::FakeShell::kSettingsWindow);
  EXPECT_FALSE(stored_target().valid);
}

TEST_F(PopupTest, ClosedTargetFallsBackToThePointersMonitor) {
  const platform::WindowId editor = add_editor_on_scaled_monitor();
  fake().desktop.SetForeground(editor);
  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  hide_popup(ctx());
  fake().shell.RunUiTasks();
  // Only the window goes away; the stored target still holds its id, now pointing at nothing, and
  // the next opening has to cope with that.
  fake().desktop.CloseWindow(editor);

  fake().desktop.SetCursor(platform::Point{300, 300});
  show_popup(ctx(), false);  // the stored target is kept
  // These checks run before the UI queue is drained, so target, payload and rectangle must be
  // settled when show_popup returns. The payload stays true although the window is closed, while
  // the position comes from the pointer at (300, 300) on the primary monitor.
  EXPECT_EQ(stored_target().window, editor);
  EXPECT_EQ(last_payload("popup-shown"), true);
  EXPECT_EQ(popup_rect_now(), (Rect{690, 173, 540, 760}));
  hide_popup(ctx());
  fake().shell.RunUiTasks();

  // An unreadable pointer counts as the point (0, 0).
  fake().desktop.SetCursor(std::nullopt);
  // With no foreground window and no pointer, placement uses (0, 0), which lies on the primary
  // monitor. This gives the same rectangle as the pointer at (300, 300).
  fake().desktop.SetForeground(platform::kNoWindow);
  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  EXPECT_FALSE(stored_target().valid);
  EXPECT_EQ(stored_target().window, platform::kNoWindow);
  EXPECT_EQ(popup_rect_now(), (Rect{690, 173, 540, 760}));
}

// The events are not cleared between the steps, so the "popup-hidden" counts add up: 1 after the
// focus loss, still 1 after the repeated one, 2 after the close request.
TEST_F(PopupTest, FocusLossAndCloseRequestHideIt) {
  using platform::WindowEvent;
  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  fake().shell.SendWindowEvent(platform::kPopupLabel, WindowEvent::kFocusLost);
  fake().shell.RunUiTasks();
  EXPECT_FALSE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(fake().shell.event_count("popup-hidden"), 1);

  // Already hidden: nothing happens and nothing is announced.
  fake().shell.SendWindowEvent(platform::kPopupLabel, WindowEvent::kFocusLost);
  fake().shell.RunUiTasks();
  EXPECT_EQ(fake().shell.event_count("popup-hidden"), 1);

  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  fake().shell.SendWindowEvent(platform::kPopupLabel, WindowEvent::kCloseRequested);
  fake().shell.RunUiTasks();
  EXPECT_FALSE(fake().shell.window_visible(platform::kPopupLabel));
  // A close request only hides the popup. The window must survive, because later openings show the
  // same one again.
  EXPECT_TRUE(fake().shell.window_exists(platform::kPopupLabel));
  EXPECT_EQ(fake().shell.event_count("popup-hidden"), 2);

  // The settings window's events do not touch the popup.
  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  fake().shell.SendWindowEvent(platform::kSettingsLabel, WindowEvent::kFocusLost);
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_TRUE(fake().shell.window(platform::kPopupLabel).rounded);
}

TEST_F(PopupTest, SetPreviewResizesAtOnceAndAnnouncesTheSettings) {
  const platform::WindowId editor = add_editor_on_scaled_monitor();
  fake().desktop.SetForeground(editor);
  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  // The wanted height is 1140, but the work area leaves 1040 − 2 × 18 = 1004.
  EXPECT_EQ(popup_rect_now().height, 1004);  // 760 × 1.5 capped by the margins

  auto saved = set_preview(ctx(), false);
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_FALSE(saved->show_preview);
  // No UI tasks are run before this check, so the resize has to be done by the time set_preview
  // returns. The width and x stay the same, as the preview changes only the height.
  EXPECT_EQ(popup_rect_now(), (Rect{2475, 152, 810, 870}));
  EXPECT_EQ(last_payload("settings-changed")["showPreview"], false);

  {
    // Dropping the table makes the next save fail. The block ends the lock before set_preview is
    // called.
    std::lock_guard lock(state().db_mutex);
    ASSERT_TRUE(state().db->exec("DROP TABLE settings").ok());
  }
  fake().shell.ClearEvents();
  auto failed = set_preview(ctx(), true);
  ASSERT_FALSE(failed.ok());
  // A failed save must leave the size alone and announce nothing; otherwise the popup would show a
  // preview setting that was not stored.
  EXPECT_EQ(popup_rect_now().height, 870);
  EXPECT_TRUE(event_names().empty());
}

}  // namespace
}  // namespace pelta::app
