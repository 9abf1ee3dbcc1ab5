// The Wayland backend on a private KWin (kwin_wayland --virtual): the
// ports it picks there (wlr data-control, fake input for the keys, the
// plasma window list, kglobalaccel for the shortcut), the active GTK
// window with its app id, title and pid, a Ctrl+V through fake input
// pasting into it, and the shortcut's press and release from KWin's own
// kglobalaccel. Skips with KWin's
// error when KWin does not start on the machine.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/wayland/kglobalaccel_hotkeys.h"
#include "wayland/wayland_session.h"

namespace pelta::platform::wayland {
namespace {

using pelta::testing::ChildProcess;
using pelta::testing::chord;
using pelta::testing::eventually;
using pelta::testing::kwin_session;
using pelta::testing::read_file;
using pelta::testing::TempDir;
using pelta::testing::WaylandRig;

#define REQUIRE_KWIN() \
  if (!kwin_session().ok()) GTEST_SKIP() << "KWin did not start here: " << kwin_session().error()

TEST(KdeSession, PicksDataControlFakeInputAndThePlasmaWindowList) {
  REQUIRE_KWIN();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const WaylandSession& s = rig.backend().session();
  EXPECT_EQ(s.clipboard_protocol, "zwlr_data_control_v1");
  EXPECT_TRUE(s.paste_keys);
  EXPECT_EQ(s.paste_keys_via, "KWin fake input");
  EXPECT_EQ(s.toplevel_protocol, "org_kde_plasma_window_management");
  EXPECT_TRUE(s.source_apps);
  EXPECT_TRUE(s.window_pids);
  EXPECT_EQ(s.hotkey_binder, "KDE");
}

TEST(KdeSession, TheSettingsLinesSayWhatCarriesEachPort) {
  WaylandSession kde;
  kde.clipboard_protocol = "zwlr_data_control_v1";
  kde.paste_keys = true;
  kde.paste_keys_via = "KWin fake input";
  kde.hotkey_binder = "KDE";
  kde.source_apps = true;
  WaylandSession sway = kde;
  sway.paste_keys_via = "";
  sway.hotkey_binder = "sway";
  WaylandSession bare;
  bare.show_popup_command = "/usr/bin/pelta --show-popup";
  const struct {
    WaylandSession session;
    std::vector<Capability> lines;
  } cases[] = {
      {kde,
       {{"Capture", "yes"},
        {"Paste keys", "yes (KWin fake input)"},
        {"Hotkey", "set in KDE"},
        {"Source apps", "yes"}}},
      {sway,
       {{"Capture", "yes"},
        {"Paste keys", "yes"},
        {"Hotkey", "set in sway"},
        {"Source apps", "yes"}}},
      {bare,
       {{"Capture", "yes"},
        {"Paste keys", "no"},
        {"Hotkey", "bind \"/usr/bin/pelta --show-popup\""},
        {"Source apps", "no"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_capabilities(c.session), c.lines) << c.session.hotkey_binder;
  }
}

TEST(KdeHotkeys, QtKeyCodesOfAccelerators) {
  constexpr int kCtrl = 0x04000000, kShift = 0x02000000, kAlt = 0x08000000, kMeta = 0x10000000;
  const struct {
    Accelerator accelerator;
    std::optional<int> code;
  } cases[] = {
      {{kModControl | kModShift, 'V'}, kCtrl | kShift | 'V'},
      {{kModSuper, '5'}, kMeta | '5'},
      {{kModAlt, 0x20}, kAlt | 0x20},                              // space
      {{kModControl, 0x70}, kCtrl | 0x01000030},                   // F1
      {{kModControl | kModAlt, 0x87}, kCtrl | kAlt | 0x01000047},  // F24
      {{0, 0x25}, 0x01000012},                                     // Left
      {{kModControl, 0x0D}, kCtrl | 0x01000004},                   // Enter
      {{kModControl, 0xE8}, std::nullopt},                         // no Qt key
      {{kModControl, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qt_key_code(c.accelerator), c.code)
        << c.accelerator.modifiers << "+" << c.accelerator.key;
  }
}

// Records the presses and releases the handler got.
class PressLog {
 public:
  HotkeyHandler handler() {
    return [this](const Accelerator& a, HotkeyState state) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(a, state);
    };
  }
  std::vector<std::pair<Accelerator, HotkeyState>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<Accelerator, HotkeyState>> events_;
};

TEST(KdeHotkeys, KglobalaccelReportsPressAndReleaseOfTheRegisteredShortcutOnly) {
  REQUIRE_KWIN();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Hotkeys& hotkeys = rig.backend().hotkeys();
  PressLog log;
  hotkeys.set_handler(log.handler());
  // (KWin keeps Ctrl+Alt+F1..F12 for switching terminals.)
  constexpr VirtualKey kF7 = 0x76, kK = 'K';
  const Accelerator first{kModControl | kModShift, kF7};
  const Accelerator second{kModControl | kModAlt, kK};
  ASSERT_TRUE(hotkeys.register_hotkey(first).ok());
  // Setting another shortcut replaces the first.
  ASSERT_TRUE(hotkeys.register_hotkey(second).ok());
  Keyboard& keyboard = rig.backend().keyboard();
  const auto old_keys = chord({kVkLControl, kVkLShift, kF7});
  const auto new_keys = chord({kVkLControl, kVkLMenu, kK});
  ASSERT_EQ(keyboard.send_batch(old_keys), old_keys.size());
  ASSERT_EQ(keyboard.send_batch(new_keys), new_keys.size());
  ASSERT_TRUE(eventually([&] { return log.events().size() >= 2; }))
      << log.events().size() << " events";
  // The old combination came first: had it fired, it would lead the log.
  const auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(second, HotkeyState::kPressed));
  EXPECT_EQ(events[1], std::make_pair(second, HotkeyState::kReleased));

  // After unregister_all the combination is free again and silent.
  hotkeys.unregister_all();
  ASSERT_EQ(keyboard.send_batch(new_keys), new_keys.size());
  ASSERT_TRUE(hotkeys.register_hotkey(first).ok());
  ASSERT_EQ(keyboard.send_batch(old_keys), old_keys.size());
  ASSERT_TRUE(eventually([&] { return log.events().size() >= 4; }));
  EXPECT_EQ(log.events()[2], std::make_pair(first, HotkeyState::kPressed));
  hotkeys.unregister_all();
}

TEST(KdeHotkeys, PressesAreHandedToTheUiThreadsQueue) {
  REQUIRE_KWIN();
  WaylandRig rig;  // its keyboard types; its own hotkeys stay unregistered
  ASSERT_TRUE(rig.ok()) << rig.error();
  std::mutex mutex;
  std::vector<std::function<void()>> queue;
  auto hotkeys = KGlobalAccelHotkeys::Create([&](std::function<void()> task) {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(task));
  });
  ASSERT_TRUE(hotkeys.ok()) << hotkeys.message();
  PressLog log;
  (*hotkeys)->set_handler(log.handler());
  const Accelerator accelerator{kModControl | kModShift, 'J'};
  ASSERT_TRUE((*hotkeys)->register_hotkey(accelerator).ok());
  const auto keys = chord({kVkLControl, kVkLShift, 'J'});
  ASSERT_EQ(rig.backend().keyboard().send_batch(keys), keys.size());
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return queue.size() == 2;
  }));
  EXPECT_TRUE(log.events().empty()) << "the handler ran outside the queue";
  for (auto& task : queue) task();
  const auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(accelerator, HotkeyState::kPressed));
  EXPECT_EQ(events[1], std::make_pair(accelerator, HotkeyState::kReleased));
  (*hotkeys)->unregister_all();
}

TEST(KdeHotkeys, ACombinationAnotherProgramHoldsIsRefused) {
  REQUIRE_KWIN();
  // Another component takes Ctrl+Alt+F9 (Qt: 0x0D000038) through kglobalaccel.
  const std::vector<std::string> other = {"org.kde.kglobalaccel", "/kglobalaccel",
                                          "org.kde.KGlobalAccel"};
  const std::string id = "array:string:other.app,act,Other,Act";
  for (const std::vector<std::string>& call :
       {std::vector<std::string>{"doRegister", id},
        std::vector<std::string>{"setShortcut", id, "array:int32:218103864", "uint32:6"}}) {
    std::vector<std::string> argv = {"dbus-send",          "--session", "--print-reply",
                                     "--dest=" + other[0], other[1],    other[2] + "." + call[0]};
    argv.insert(argv.end(), call.begin() + 1, call.end());
    const pid_t pid = pelta::testing::XvfbSession::spawn(argv);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << call[0];
  }
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const Status taken = rig.backend().hotkeys().register_hotkey({kModControl | kModAlt, 0x78});
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.message(), "the combination is taken by another application");
  EXPECT_TRUE(rig.backend().hotkeys().register_hotkey({kModControl | kModAlt, 0x79}).ok());
  rig.backend().hotkeys().unregister_all();
}

TEST(KdeSession, WithoutTheGrantTheBackendStartsWithoutPasteKeys) {
  REQUIRE_KWIN();
  // The grant follows the executable: no .desktop file names the probe.
  const pid_t pid = pelta::testing::XvfbSession::spawn({PELTA_SESSION_PROBE});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "1: the backend failed; 0: paste keys without the grant";
}

#ifdef PELTA_PASTE_TARGET
TEST(KdeSession, FakeInputPastesIntoTheActiveGtkWindowWhosePidKwinNames) {
  REQUIRE_KWIN();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Desktop& desktop = rig.backend().desktop();
  TempDir dir;
  const auto typed = dir.path() / "typed";
  ::setenv("GDK_BACKEND", "wayland", 1);
  ChildProcess target({PELTA_PASTE_TARGET, typed.string()});
  WindowId window = kNoWindow;
  ASSERT_TRUE(eventually([&] {
    window = desktop.foreground_window();
    return window != kNoWindow && desktop.window_pid(window) != 0;
  })) << "the window never became active";
  EXPECT_EQ(desktop.window_pid(window), static_cast<ProcessId>(target.pid()));
  EXPECT_FALSE(desktop.window_class(window).empty()) << "its app id";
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
  ASSERT_EQ(rig.backend().keyboard().send_batch(keys), keys.size());
  EXPECT_TRUE(eventually([&] { return read_file(typed) == "paste"; })) << read_file(typed);

  // The window's end removes it from the list.
  target.stop();
  EXPECT_TRUE(eventually([&] { return !desktop.is_window(window); }));
}

TEST(KdeSession, ThePlasmaShellsWindowsArePartOfTheShell) {
  REQUIRE_KWIN();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Desktop& desktop = rig.backend().desktop();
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
    return window != kNoWindow && desktop.window_class(window) == "org.kde.plasmashell";
  })) << "the window never became active";
  EXPECT_TRUE(desktop.is_shell_window(window));
}
#endif

}  // namespace
}  // namespace pelta::platform::wayland
