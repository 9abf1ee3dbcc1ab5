// The core's popup and paste on GNOME's ports over the fake desktop: a
// Wayland window in front is the stand-in target, which the core accepts
// without a process; our own window in front is no target; an XWayland
// window is the target itself; with no way to type, a paste stays copied.
#include <gtest/gtest.h>

#include <atomic>

#include "capture/capture_store.h"
#include "paste/keystrokes.h"
#include "paste/paste_command.h"
#include "platform/copied_only_keyboard.h"
#include "platform/gnome/gnome_desktop.h"
#include "popup/popup.h"
#include "support/fake_core.h"

namespace pelta::platform::gnome {
namespace {

// Runs the core's popup and paste code against a platform in which only the desktop and the
// keyboard are GNOME's; the clipboard, clock and other ports stay the fakes that the tests
// inspect.
class GnomePasteTest : public ::testing::Test {
 protected:
  // Captures the text, then takes the highest entry id as that of the entry just stored.
  std::int64_t AddText(const std::string& text) {
    EXPECT_TRUE(capture::capture_text(ctx_, text, {}, std::nullopt).ok());
    return core_.Count("SELECT MAX(id) FROM entries");
  }
  // The target is copied out while the lock is held, so the caller gets its own snapshot of what
  // the popup recorded.
  app::PasteTarget ShowPopup() {
    app::show_popup(ctx_, true);
    std::lock_guard lock(core_.state().popup_target_mutex);
    return core_.state().popup_target;
  }
  Result<paste::PasteOutcome> Paste(std::int64_t id) {
    return paste::run_paste(ctx_, paste::PasteRequest{paste::ItemKind::kEntry, id,
                                                      paste::PasteMode::kPaste, std::nullopt});
  }

  testing::FakeCore core_;
  FakePlatform& fakes_ = core_.fakes();
  // Stands for the application's own focus state. It is declared before the desktop, whose
  // callback reads it, and a test can change it after the desktop is built.
  std::atomic<bool> own_focused_{false};
  GnomeDesktop desktop_{fakes_.desktop, [this] { return own_focused_.load(); }};
  CopiedOnlyKeyboard keyboard_;
  // Wayland windows carry no process here.
  SessionInfo session_{.desktop = "GNOME", .window_identity = false};
  // Built after the desktop, keyboard and session it is given, so those members must stay above
  // it.
  Platform platform_{
      fakes_.clock, fakes_.clipboard, fakes_.listener_host, desktop_,    keyboard_, fakes_.hotkeys,
      fakes_.tray,  fakes_.autostart, fakes_.shell,         fakes_.http, session_};
  // Combines the fake core's state with the platform above instead of the fake core's own one,
  // which is what routes the core through the GNOME ports.
  app::AppContext ctx_{core_.state(), platform_};
};

TEST_F(GnomePasteTest, AWaylandWindowInFrontIsTheStandInTargetAndThePasteStaysCopied) {
  // With no X11 window in front and our own window not focused, the desktop reports
  // kOtherAppWindow.
  fakes_.desktop.SetForeground(kNoWindow);  // X11 sees no active window
  const auto id = AddText("pear");
  const app::PasteTarget target = ShowPopup();
  EXPECT_TRUE(target.valid);
  EXPECT_EQ(target.window, kOtherAppWindow);

  auto outcome = Paste(id);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  // The paste counts as a success although no key was sent: the text is on the clipboard, and the
  // outcome carries the reason and the key for the user to press.
  EXPECT_EQ(outcome->status, paste::PasteOutcome::Status::kCopiedOnly);
  EXPECT_EQ(outcome->reason, kNoPasteKeysReason) << "not refused for its unknown process";
  EXPECT_EQ(outcome->manual_key, paste::PasteKey::kCtrlV);
  EXPECT_EQ(fakes_.clipboard.Text(), "pear");
}

// Our own focus turns the foreground into kOwnAppWindow, which the popup rejects as a target. The
// paste still succeeds and leaves the text on the clipboard, but gives the missing target as its
// reason.
TEST_F(GnomePasteTest, OurOwnWindowInFrontIsNoTarget) {
  own_focused_ = true;
  const auto id = AddText("plum");
  EXPECT_FALSE(ShowPopup().valid);
  auto outcome = Paste(id);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->reason, paste::kNoTargetReason);
  EXPECT_EQ(fakes_.clipboard.Text(), "plum");
}

TEST_F(GnomePasteTest, AnXWaylandWindowInFrontIsTheTargetItself) {
  const WindowId editor = core_.OpenApp(100, "/usr/bin/gedit", "notes");
  // An X11 window in front is passed through under its own id, so its process, 100, stays known.
  fakes_.desktop.SetForeground(editor);
  const app::PasteTarget target = ShowPopup();
  EXPECT_TRUE(target.valid);
  EXPECT_EQ(target.window, editor);
  EXPECT_EQ(desktop_.window_facts(editor).pid, 100u);
}

TEST(GnomeDesktopTest, StandInsHaveTheFactsOfAnUnknownWindow) {
  FakeClock clock;
  FakeDesktop x11(clock);
  bool own = false;
  GnomeDesktop desktop(x11, [&own] { return own; });
  // The focus callback is asked on each call, so flipping the flag changes the answer of the same
  // desktop object.
  EXPECT_EQ(desktop.foreground_window(), kOtherAppWindow);
  own = true;
  EXPECT_EQ(desktop.foreground_window(), kOwnAppWindow);

  struct Case {
    WindowId window;
    ProcessId pid;
    bool brought_forward;
  };
  for (const Case& c :
       {Case{kOtherAppWindow, 0, true}, Case{kOwnAppWindow, desktop.own_pid(), false}}) {
    SCOPED_TRACE(c.window);
    EXPECT_TRUE(desktop.is_window(c.window));
    EXPECT_FALSE(desktop.is_hung(c.window));
    EXPECT_FALSE(desktop.is_shell_window(c.window));
    EXPECT_EQ(desktop.window_facts(c.window).class_name, "");
    EXPECT_EQ(desktop.window_facts(c.window).pid, c.pid);
    EXPECT_EQ(desktop.set_foreground_window(c.window), c.brought_forward);
  }
  EXPECT_FALSE(desktop.is_window(0x1234)) << "other ids are X11's to answer";
}

TEST(CopiedOnlyKeyboardTest, InsertsNothingAndHoldsNothing) {
  CopiedOnlyKeyboard keyboard;
  const KeyEvent batch[] = {{kVkControl, false}, {kVkV, false}, {kVkV, true}, {kVkControl, true}};
  // None of the four events of the Ctrl+V chord is accepted, so the count is 0.
  EXPECT_EQ(keyboard.send_batch(batch), 0u);
  EXPECT_FALSE(keyboard.is_key_held(kVkControl));
  EXPECT_EQ(keyboard.refusal_reason(), kNoPasteKeysReason);
}

}  // namespace
}  // namespace pelta::platform::gnome
