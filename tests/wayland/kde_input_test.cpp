// The Wayland backend on a private KWin (kwin_wayland --virtual): the
// ports it picks there (wlr data-control, fake input for the keys, the
// plasma window list, kglobalaccel for the shortcut), the active GTK
// window with its app id, title and pid, and a Ctrl+V through fake input
// pasting into it (the shortcut itself: kde_hotkeys_test.cpp), and a copy
// reported with the window that made it in front. Skips with
// KWin's error when KWin does not start on the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/copied_only_keyboard.h"
#include "platform/kde/fake_input_keyboard.h"
#include "support/command_output.h"
#include "wayland/wayland_session.h"

namespace pelta::platform::wayland {
namespace {

using pelta::testing::capability;
using pelta::testing::ChildProcess;
using pelta::testing::chord;
using pelta::testing::eventually;
using pelta::testing::read_file;
using pelta::testing::TempDir;
using pelta::testing::WaylandRig;

TEST(KdeSession, PicksDataControlFakeInputAndThePlasmaWindowList) {
  REQUIRE_KWIN();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  EXPECT_EQ(std::string(rig.selection().protocol_name()), "zwlr_data_control_v1");
  EXPECT_NE(rig.ports().part<kde::FakeInputKeyboard>(), nullptr);
  EXPECT_EQ(capability(rig.ports().session(), "Paste keys"), "yes (KWin fake input)");
  const WaylandDesktop& desktop = rig.part<WaylandDesktop>();
  EXPECT_EQ(desktop.toplevel_protocol(), "org_kde_plasma_window_management");
  EXPECT_TRUE(desktop.follows_toplevels());
  EXPECT_TRUE(desktop.knows_pids());
  EXPECT_EQ(capability(rig.ports().session(), "Hotkey"), "set in KDE");
  EXPECT_TRUE(rig.ports().session().window_identity);
}

TEST(KdeSession, WithoutTheGrantTheBackendStartsAndSaysKwinRefused) {
  REQUIRE_KWIN();
  // The grant follows the executable: no .desktop file names the probe.
  // Its settings lines and its copied-only reason name what KWin withheld.
  const std::string out = pelta::testing::command_output(std::string(PELTA_SESSION_PROBE) +
                                                         "; echo \"exit status: $?\"");
  EXPECT_NE(out.find("exit status: 3"), std::string::npos)
      << "1: the backend failed; 0: paste keys without the grant\n"
      << out;
  const std::string lines[] = {
      "window list: \n", "Paste keys: no (KWin did not grant its fake input)\n",
      "Source apps: no (KWin did not grant its window list): while apps are excluded, no copy is "
      "recorded\n",
      std::string("copied only: ") + kKwinRefusedPasteKeysReason + "\n"};
  for (const std::string& line : lines) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
  }
}

#ifdef PELTA_PASTE_TARGET
TEST(KdeSession, FakeInputPastesIntoTheActiveGtkWindowWhosePidKwinNames) {
  REQUIRE_KWIN();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Desktop& desktop = rig.ports().desktop();
  TempDir dir;
  const auto typed = dir.path() / "typed";
  ::setenv("GDK_BACKEND", "wayland", 1);
  ChildProcess target({PELTA_PASTE_TARGET, typed.string()});
  WindowId window = kNoWindow;
  ASSERT_TRUE(eventually([&] {
    window = desktop.foreground_window();
    return window != kNoWindow && desktop.window_facts(window).pid != 0;
  })) << "the window never became active";
  EXPECT_EQ(desktop.window_facts(window).pid, static_cast<ProcessId>(target.pid()));
  EXPECT_FALSE(desktop.window_facts(window).class_name.empty()) << "its app id";
  EXPECT_FALSE(desktop.is_shell_window(window));
  ASSERT_TRUE(eventually([&] {
    const auto windows = desktop.top_level_windows();
    return !windows.empty() && windows.front().title == "Pelta paste target";
  }));
  EXPECT_EQ(desktop.top_level_windows().front().window, window);
  EXPECT_EQ(desktop.top_level_windows().front().pid, static_cast<ProcessId>(target.pid()));
  EXPECT_TRUE(desktop.set_foreground_window(window));
  ASSERT_TRUE(desktop.monitor_of_window(window).has_value());
  EXPECT_EQ(desktop.monitor_of_window(window)->bounds, (Rect{0, 0, 1280, 800}));

  ASSERT_TRUE(rig.WriteText("paste"));
  const auto keys = chord({kVkControl, kVkV});
  ASSERT_EQ(rig.ports().keyboard().send_batch(keys), keys.size());
  EXPECT_TRUE(eventually([&] { return read_file(typed) == "paste"; })) << read_file(typed);

  // The window's end removes it from the list.
  target.stop();
  EXPECT_TRUE(eventually([&] { return !desktop.is_window(window); }));
}

TEST(KdeSession, ThePlasmaShellsWindowsArePartOfTheShell) {
  REQUIRE_KWIN();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Desktop& desktop = rig.ports().desktop();
  // GTK names the window's app id after the program: a stand-in for the
  // desktop and panels of Plasma's shell.
  TempDir dir;
  const auto shell = dir.path() / "org.kde.plasmashell";
  std::filesystem::create_symlink(PELTA_PASTE_TARGET, shell);
  ::setenv("GDK_BACKEND", "wayland", 1);
  ChildProcess target({shell.string(), (dir.path() / "typed").string()});
  WindowId window = kNoWindow;
  ASSERT_TRUE(eventually([&] {
    window = desktop.foreground_window();
    return window != kNoWindow && desktop.window_facts(window).class_name == "org.kde.plasmashell";
  })) << "the window never became active";
  EXPECT_TRUE(desktop.is_shell_window(window));
}
#endif

#ifdef PELTA_FOCUS_COPY_SOURCE
// Records, for each change the listener host reports that offers text,
// the pid of the window then in front in KWin's list.
class ForegroundAtChange final : public ListenerDelegate {
 public:
  ForegroundAtChange(Clipboard& clipboard, Desktop& desktop)
      : clipboard_(clipboard), desktop_(desktop) {}
  void on_clipboard_update() override {
    if (!clipboard_.is_format_available(kFormatUnicodeText)) return;  // an owner gone
    const ProcessId pid = desktop_.window_facts(desktop_.foreground_window()).pid;
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
  }
  void on_app_message() override {}
  void on_timer(int) override {}
  void on_power_resume() override {}
  void on_clipboard_owner_gone(std::uint32_t) override {}
  std::vector<ProcessId> pids() {
    std::lock_guard lock(mutex_);
    return pids_;
  }

 private:
  Clipboard& clipboard_;
  Desktop& desktop_;
  std::mutex mutex_;
  std::vector<ProcessId> pids_;
};

TEST(KdeSession, AWindowThatCopiesOnGettingTheKeyboardIsInFrontWhenItsCopyIsReported) {
  REQUIRE_KWIN();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // The window list follows its own connection; the copy may come first.
  // Windows in turn, each copying the moment it gets the keyboard: each
  // copy is reported with its own window in front, never the one before.
  ForegroundAtChange delegate(rig.ports().clipboard(), rig.ports().desktop());
  ListenerHost& host = rig.ports().listener_host();
  std::atomic<bool> added{false};
  std::thread loop([&] {
    if (host.create_window().ok()) added = host.add_clipboard_listener();
    host.run(delegate);
  });
  ASSERT_TRUE(eventually([&] { return added.load(); }));
  TempDir dir;
  const auto text = dir.path() / "text";
  pelta::testing::write_file(text, "copied on focus");
  ::setenv("GDK_BACKEND", "wayland", 1);
  constexpr int kWindows = 6;
  for (int i = 0; i < kWindows; ++i) {
    ChildProcess source({PELTA_FOCUS_COPY_SOURCE, "text/plain;charset=utf-8", text.string()});
    const std::size_t reported = delegate.pids().size();
    ASSERT_TRUE(eventually([&] { return delegate.pids().size() > reported; }))
        << "window " << i << ": no copy reported";
    EXPECT_EQ(delegate.pids()[reported], static_cast<ProcessId>(source.pid())) << "window " << i;
  }
  host.stop();
  loop.join();
}
#endif

}  // namespace
}  // namespace pelta::platform::wayland
