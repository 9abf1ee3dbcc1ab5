// Keyboard and hotkeys under Xvfb: an XTest batch arrives in a focused test
// window, held keys are seen (and the keyboard says it can see them), a grabbed shortcut fires the
// handler, a held one repeats after one press, the focus its grab takes is reported after the
// press, and a shortcut another client holds is "taken".
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/x11/x_connection.h"
#include "x11/x11_session.h"

namespace pelta::testing {
namespace {

using platform::KeyEvent;
using platform::x11::EventPtr;
using platform::x11::XConnection;

// Drives the keyboard, hotkey and desktop ports of an X11Rig against a real X server and checks
// what comes out at the other end. Key batches go in through the keyboard port. They are observed
// either as X events on a window that the test owns through its own connection, or as states
// passed to the hotkey handler. Hotkey handlers record under a mutex and the tests wait on that
// record with a deadline. Tests that hold keys down release them before asserting on the result,
// so that a failure leaves no key pressed.
class X11InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_session().ok()) << x_session().error();
    ASSERT_TRUE(rig_.ok());
  }
  // Makes a window selecting `events`, maps it and focuses it through the
  // desktop port. Returns it once the window manager made it the active
  // window and gave it the input focus (which may come later), else 0.
  xcb_window_t FocusNewWindow(XConnection& x, std::uint32_t events) {
    const xcb_window_t window = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_map_window(x.get(), window);
    // xcb only buffers requests. Without the flush the server might not know the window yet when
    // the desktop port, which is not given this connection, is asked about it.
    x.flush();
    auto& desktop = rig_.ports().desktop();
    auto focused = [&] {
      platform::x11::ReplyPtr<xcb_get_input_focus_reply_t> focus(
          xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
      // Both answers are needed: the window manager's active window can change before the server's
      // input focus does, and keys go where the input focus is. A failed focus request gives a
      // null reply and counts as not focused.
      return desktop.foreground_window() == window && focus && focus->focus == window;
    };
    const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
    while (!focused()) {
      if (std::chrono::steady_clock::now() > deadline) return 0;
      // Activation is asked for again only while another window is active. Once ours is active,
      // the loop just waits for the input focus to follow.
      if (desktop.foreground_window() != window) desktop.set_foreground_window(window);
      // The predicate accepts no event, so this is a pause of up to 100 ms between two checks.
      x.wait_for(std::chrono::steady_clock::now() + std::chrono::milliseconds(100),
                 [](xcb_generic_event_t*) { return false; });
    }
    return window;
  }

  X11Rig rig_;
};

// Every hotkey state the handler saw, in order, with a wait for a count.
class HotkeyLog {
 public:
  // Runs in the hotkey handler, while the test may be waiting or reading, hence the lock.
  void Add(platform::HotkeyState state) {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
    cv_.notify_all();
  }
  // Looks at the whole record, so a state that arrived before the call still counts. Returns false
  // if fewer than `count` entries of that state exist when kX11Timeout runs out.
  bool WaitFor(platform::HotkeyState state, int count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kX11Timeout,
                        [&] { return std::count(states_.begin(), states_.end(), state) >= count; });
  }
  // Returns a copy made under the lock, so the test can examine it while the handler may still
  // append.
  std::vector<platform::HotkeyState> states() {
    std::lock_guard lock(mutex_);
    return states_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<platform::HotkeyState> states_;
};

const platform::Accelerator kCtrlShiftV{platform::kModControl | platform::kModShift, 'V'};
// The flag in a KeyEvent is true for a release: this batch only presses and leaves all three keys
// down, until kReleaseCtrlShiftV lets them go in reverse order.
const KeyEvent kHoldCtrlShiftV[] = {
    {platform::kVkLControl, false}, {platform::kVkLShift, false}, {platform::kVkV, false}};
const KeyEvent kReleaseCtrlShiftV[] = {
    {platform::kVkV, true}, {platform::kVkLShift, true}, {platform::kVkLControl, true}};

TEST_F(X11InputTest, AHeldShortcutIsPressedOnceAndThenRepeats) {
  auto& hotkeys = rig_.ports().hotkeys();
  HotkeyLog log;
  hotkeys.set_handler(
      [&](const platform::Accelerator&, platform::HotkeyState state) { log.Add(state); });
  ASSERT_TRUE(hotkeys.register_hotkey(kCtrlShiftV).ok());
  ASSERT_EQ(rig_.ports().keyboard().send_batch(kHoldCtrlShiftV), 3u);
  // The outcome is kept and asserted only after the release batch. Asserting here would leave the
  // test with Ctrl, Shift and V still held on the server.
  const bool repeated = log.WaitFor(platform::HotkeyState::kRepeated, 2);
  ASSERT_EQ(rig_.ports().keyboard().send_batch(kReleaseCtrlShiftV), 3u);
  ASSERT_TRUE(repeated) << "the server sent no key repeats";
  ASSERT_TRUE(log.WaitFor(platform::HotkeyState::kReleased, 1));

  // A good record is, for example, pressed, repeated, repeated, released. The number of repeats
  // depends on how long the keys were down, so only the press and the release are counted exactly.
  const auto states = log.states();
  EXPECT_EQ(states.front(), platform::HotkeyState::kPressed);
  EXPECT_EQ(std::count(states.begin(), states.end(), platform::HotkeyState::kPressed), 1);
  EXPECT_EQ(std::count(states.begin(), states.end(), platform::HotkeyState::kReleased), 1);
  EXPECT_EQ(states.back(), platform::HotkeyState::kReleased);
  hotkeys.unregister_all();
}

TEST_F(X11InputTest, ABatchReachesTheFocusedWindow) {
  auto conn = XConnection::Open(x_session().display());
  ASSERT_TRUE(conn.ok());
  XConnection& x = **conn;
  const xcb_window_t window = FocusNewWindow(
      x, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE);
  auto& desktop = rig_.ports().desktop();
  // One deadline covers all four key events together, not each of them.
  const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
  ASSERT_EQ(desktop.foreground_window(), window);
  EXPECT_EQ(desktop.window_facts(window).pid, desktop.own_pid()) << "from the X-Resource extension";

  const KeyEvent batch[] = {{platform::kVkLControl, false},
                            {platform::kVkV, false},
                            {platform::kVkV, true},
                            {platform::kVkLControl, true}};
  ASSERT_EQ(rig_.ports().keyboard().send_batch(batch), 4u);
  std::vector<std::pair<bool, std::uint16_t>> seen;  // (press, state)
  while (seen.size() < 4) {
    // Focus events are selected on this window too, so the predicate picks out key events only.
    EventPtr e = x.wait_for(deadline, [](xcb_generic_event_t* ev) {
      const auto t = platform::x11::event_type(ev);
      return t == XCB_KEY_PRESS || t == XCB_KEY_RELEASE;
    });
    ASSERT_NE(e, nullptr) << "only " << seen.size() << " key events arrived";
    // Press and release events have the same layout in xcb, so one cast serves both.
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(e.get());
    // X reports the modifiers as they were just before the event. The Ctrl press at index 0
    // therefore does not show Ctrl yet, while the V press at index 1 does.
    seen.emplace_back(platform::x11::event_type(e.get()) == XCB_KEY_PRESS, key->state);
  }
  EXPECT_TRUE(seen[1].first);
  EXPECT_TRUE(seen[1].second & XCB_MOD_MASK_CONTROL) << "V arrives with Ctrl held";
  EXPECT_TRUE(rig_.ports().keyboard().can_tell_held_keys());
  // The batch ended with the Ctrl release, so nothing may be seen as held any more.
  EXPECT_FALSE(rig_.ports().keyboard().is_key_held(platform::kVkLControl));
}

// One window_facts() call gives WM_CLASS's instance and class, the title
// (_NET_WM_NAME, else WM_NAME) and the process with its executable.
TEST_F(X11InputTest, TheWindowsFactsGiveClassTitleAndProcess) {
  auto conn = XConnection::Open(x_session().display());
  ASSERT_TRUE(conn.ok());
  XConnection& x = **conn;
  auto& desktop = rig_.ports().desktop();
  struct Case {
    std::string wm_class;  // raw property bytes; "" = not set
    const char* instance;
    const char* class_name;
    std::string net_wm_name;  // "" = not set
    std::string wm_name;      // "" = not set
    const char* title;
  };
  // The explicit length keeps the embedded zeros, where a plain literal would stop at the first:
  // 14 + 1 + 14 + 1 = 30 bytes. The first case has both titles and expects _NET_WM_NAME to win;
  // the second falls back to WM_NAME and uses its single string as instance and class.
  const Case cases[] = {
      {std::string("xfce4-terminal\0Xfce4-terminal\0", 30), "xfce4-terminal", "Xfce4-terminal",
       "caf\xC3\xA9 \xE2\x80\x94 ~", "legacy", "caf\xC3\xA9 \xE2\x80\x94 ~"},
      {std::string("solo"), "solo", "solo", "", "legacy", "legacy"},  // one string, no final zero
      {"", "", "", "", "", ""},
  };
  const auto set = [&](xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                       const std::string& value) {
    // An empty value leaves the property absent, which differs from setting it with no bytes.
    if (value.empty()) return;
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(value.size()), value.data());
  };
  // The window belongs to this process, so the executable found through its pid must be the path
  // this link gives.
  const std::string own_exe = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instance);
    const xcb_window_t window = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    set(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, c.wm_class);
    set(window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), c.net_wm_name);
    set(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, c.wm_name);
    // A round trip: the server has applied the property before the port asks.
    std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    const platform::WindowFacts facts = desktop.window_facts(window);
    EXPECT_EQ(facts.instance, c.instance);
    EXPECT_EQ(facts.class_name, c.class_name);
    EXPECT_EQ(facts.title, c.title);
    EXPECT_EQ(facts.pid, desktop.own_pid()) << "this test made the window";
    EXPECT_EQ(facts.executable, own_exe);
    EXPECT_EQ(facts.app_id, std::nullopt) << "not in a sandbox";
    xcb_destroy_window(x.get(), window);
  }
  // Without a window every fact stays at its default.
  EXPECT_EQ(desktop.window_facts(platform::kNoWindow), platform::WindowFacts{});
}

TEST_F(X11InputTest, AGrabbedShortcutFiresAndAHeldOneIsTaken) {
  auto& hotkeys = rig_.ports().hotkeys();
  std::mutex mutex;
  std::condition_variable cv;
  int presses = 0;
  hotkeys.set_handler([&](const platform::Accelerator&, platform::HotkeyState state) {
    std::lock_guard lock(mutex);
    // Repeats and releases also wake the waiter but are not counted.
    if (state == platform::HotkeyState::kPressed) ++presses;
    cv.notify_all();
  });
  const platform::Accelerator shortcut{platform::kModControl | platform::kModShift, 'V'};
  ASSERT_TRUE(hotkeys.register_hotkey(shortcut).ok());
  const KeyEvent press[] = {{platform::kVkLControl, false}, {platform::kVkLShift, false},
                            {platform::kVkV, false},        {platform::kVkV, true},
                            {platform::kVkLShift, true},    {platform::kVkLControl, true}};
  ASSERT_EQ(rig_.ports().keyboard().send_batch(press), 6u);
  {
    // The block ends the lock early: the handler takes the same mutex for the release that
    // follows.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, kX11Timeout, [&] { return presses == 1; }));
  }

  // A second program's hotkeys cannot take the same combination.
  auto other = AssembleX11(x_session().display());
  // X refuses a key grab that a different client already holds, so a second set of ports in this
  // process is enough to play the other program.
  ASSERT_TRUE(other.ok());
  Status taken = (*other)->hotkeys().register_hotkey(shortcut);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.message(), "the combination is taken by another application");
  hotkeys.unregister_all();
  // The grab must be gone as soon as unregister_all() returns, since the other side asks for it at
  // once.
  EXPECT_TRUE((*other)->hotkeys().register_hotkey(shortcut).ok()) << "free once released";
}

// The grab of a pressed shortcut takes the focus from the focused window
// (FocusOut, mode NotifyGrab); work queued behind the pending hotkey events
// at that moment runs after the press was handled.
TEST_F(X11InputTest, TheFocusTheGrabTakesIsReportedAfterThePress) {
  auto conn = XConnection::Open(x_session().display());
  ASSERT_TRUE(conn.ok());
  XConnection& x = **conn;
  const xcb_window_t window = FocusNewWindow(x, XCB_EVENT_MASK_FOCUS_CHANGE);
  ASSERT_NE(window, 0u);
  const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;

  std::mutex mutex;
  // Filled from the hotkey handler and from the queued work, so its order is the order in which
  // the two ran.
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    std::lock_guard lock(mutex);
    order.push_back(std::move(what));
  };
  auto& hotkeys = rig_.ports().hotkeys();
  hotkeys.set_handler([&](const platform::Accelerator&, platform::HotkeyState state) {
    if (state == platform::HotkeyState::kPressed) note("press");
  });
  ASSERT_TRUE(hotkeys.register_hotkey(kCtrlShiftV).ok());
  ASSERT_EQ(rig_.ports().keyboard().send_batch(kHoldCtrlShiftV), 3u);
  // The mode separates the focus loss caused by the grab from an ordinary change of focus. A null
  // result is asserted only after the keys are released.
  EventPtr lost = x.wait_for(deadline, [](xcb_generic_event_t* e) {
    return platform::x11::event_type(e) == XCB_FOCUS_OUT &&
           reinterpret_cast<xcb_focus_out_event_t*>(e)->mode == XCB_NOTIFY_MODE_GRAB;
  });
  // Queued once the FocusOut has been seen, at which point the press may still be waiting to be
  // handled.
  rig_.part<platform::x11::X11Hotkeys>().after_pending_events([&] { note("focus loss"); });
  ASSERT_EQ(rig_.ports().keyboard().send_batch(kReleaseCtrlShiftV), 3u);
  ASSERT_NE(lost, nullptr) << "the grab took no focus";
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"press", "focus loss"}));
  hotkeys.unregister_all();
}

}  // namespace
}  // namespace pelta::testing
