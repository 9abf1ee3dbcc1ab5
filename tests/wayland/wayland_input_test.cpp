// Keys, windows and the shortcut on a private headless sway: the virtual
// keyboard's keys reach sway's bindings and a GTK window, the toplevel
// list knows the active window with its app id and (through sway) its
// pid, and a shortcut set over sway's IPC runs the bound program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "wayland/wayland_session.h"

namespace pelta::platform::wayland {
namespace {

using pelta::testing::ChildProcess;
using pelta::testing::chord;
using pelta::testing::eventually;
using pelta::testing::read_file;
using pelta::testing::sway_session;
using pelta::testing::TempDir;
using pelta::testing::capability;
using pelta::testing::WaylandRig;
using pelta::testing::write_file;

// The program bound to the shortcut is a shell script that writes its arguments to a marker file,
// so the test sees both that sway ran it and what it was passed.
TEST(WaylandInput, TheShortcutSetInSwayRunsTheProgramWithShowPopup) {
  ASSERT_TRUE(sway_session().ok()) << sway_session().error();
  TempDir dir;
  const auto marker = dir.path() / "ran";
  const auto program = dir.path() / "pelta";
  // echo ends its output with a newline, which is why the comparison below expects
  // "--show-popup\n".
  write_file(program, "#!/bin/sh\necho \"$@\" > " + marker.string() + "\n");
  ::chmod(program.c_str(), 0755);
  WaylandRig rig(program.string());
  ASSERT_TRUE(rig.ok()) << rig.error();
  EXPECT_EQ(capability(rig.ports().session(), "Hotkey"), "set in sway");
  constexpr VirtualKey kF7 = 0x76;
  ASSERT_TRUE(rig.ports().hotkeys().register_hotkey({kModControl | kModShift, kF7}).ok());
  // Six events: Control, Shift and F7 go down in that order, then F7, Shift and Control come up.
  const auto keys = chord({kVkLControl, kVkLShift, kF7});
  ASSERT_EQ(rig.ports().keyboard().send_batch(keys), keys.size());
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));
  // The shell creates the marker when it opens the redirection, before echo writes to it, so the
  // content needs a wait of its own.
  EXPECT_TRUE(eventually([&] { return read_file(marker) == "--show-popup\n"; }))
      << read_file(marker);
  // The sway session is shared by the whole test process, so the shortcut is given up here instead
  // of being left to later tests.
  rig.ports().hotkeys().unregister_all();
}

#ifdef PELTA_PASTE_TARGET
TEST(WaylandInput, CtrlVFromTheVirtualKeyboardPastesIntoTheActiveGtkWindow) {
  ASSERT_TRUE(sway_session().ok()) << sway_session().error();
  WaylandRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Desktop& desktop = rig.ports().desktop();
  TempDir dir;
  const auto typed = dir.path() / "typed";
  ::setenv("GDK_BACKEND", "wayland", 1);
  // Started after GDK_BACKEND is set, since a child takes its environment from this process at
  // launch.
  ChildProcess target({PELTA_PASTE_TARGET, typed.string()});
  WindowId window = kNoWindow;
  // Fatal on timeout, because every check below needs a real window id.
  ASSERT_TRUE(eventually([&] {
    window = desktop.foreground_window();
    return window != kNoWindow;
  })) << "the window never became active";
  EXPECT_TRUE(desktop.is_window(window));
  const WindowFacts facts = desktop.window_facts(window);
  EXPECT_FALSE(facts.class_name.empty()) << "its app id";
  EXPECT_EQ(facts.title, "Pelta paste target");
  EXPECT_EQ(facts.pid, static_cast<ProcessId>(target.pid()));
  // Canonical, so that a symlink in the build path does not make the comparison fail.
  EXPECT_EQ(facts.executable, std::filesystem::canonical(PELTA_PASTE_TARGET).string());
  EXPECT_FALSE(rig.ports().keyboard().can_tell_held_keys()) << "Wayland shows no key state";
  const auto windows = desktop.top_level_windows();
  // Must stop the test when the list is empty: front() on an empty vector is undefined.
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.front().window, window);
  EXPECT_EQ(windows.front().title, "Pelta paste target");
  EXPECT_TRUE(desktop.set_foreground_window(window));
  ASSERT_TRUE(desktop.monitor_of_window(window).has_value());
  EXPECT_EQ(desktop.monitor_of_window(window)->bounds, (Rect{0, 0, 1280, 800}));

  // The rig itself owns this copy, with no clipboard source process; "paste" becomes 12 bytes,
  // five UTF-16 units and a terminator.
  ASSERT_TRUE(rig.WriteText("paste"));
  const auto keys = chord({kVkControl, kVkV});
  ASSERT_EQ(rig.ports().keyboard().send_batch(keys), keys.size());
  EXPECT_TRUE(eventually([&] { return read_file(typed) == "paste"; })) << read_file(typed);
}
#endif

}  // namespace
}  // namespace pelta::platform::wayland
