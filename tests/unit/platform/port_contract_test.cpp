// The contract every backend's ports keep, written once and run against
// each backend's PortEnv: sequence numbers, sessions, owners, registered
// formats, bounded reads, the listener loop's timers and notifications, key
// batches, shortcuts (registration, a combination another application
// holds, presses on the UI thread) and the foreground window. What a
// backend cannot honour is listed in kPortLimits with the reason, which the
// case prints as it skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "port_env.h"

namespace pelta::platform::testing {

std::vector<PortEnvFactory> port_env_factories();

namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;
constexpr WindowId kSessionWindow = 0x5E00;

// A case a backend's ports cannot honour, and why.
struct PortLimit {
  std::string_view backend;  // the PortEnvFactory's name
  std::string_view test;     // the case's name
  std::string_view reason;
};
constexpr PortLimit kPortLimits[] = {
    {"Wayland", "AShortcutAnotherAppHoldsIsRefused",
     "sway's bindsym replaces any binding of the combination: sway refuses none"},
    {"Wayland", "AShortcutPressIsDeliveredOnceOnTheUiThread",
     "sway runs the bound command (pelta --show-popup) for a press: the press reaches the "
     "running program as a second start, never this port's handler"},
};

// Why `backend` cannot honour the running case, or "" when it can.
std::string_view LimitOfRunningCase(std::string_view backend) {
  std::string_view name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  name = name.substr(0, name.find('/'));  // "Case/Backend"
  for (const PortLimit& limit : kPortLimits) {
    if (limit.backend == backend && limit.test == name) return limit.reason;
  }
  return {};
}

class PortContractTest : public ::testing::TestWithParam<PortEnvFactory> {
 protected:
  // A factory returns null when its session cannot run on this machine
  // (it printed why).
  void SetUp() override {
    if (const auto limit = LimitOfRunningCase(GetParam().name); !limit.empty()) {
      GTEST_SKIP() << GetParam().name << " cannot honour this case: " << limit;
    }
    env_ = GetParam().make();
    if (!env_) GTEST_SKIP() << GetParam().name << "'s session is not available here";
  }
  Clipboard& clipboard() { return env_->clipboard(); }
  std::unique_ptr<PortEnv> env_;
};

TEST_P(PortContractTest, RegisteredFormatsAreStablePerName) {
  const FormatId html = clipboard().register_format("HTML Format");
  EXPECT_NE(html, kNoFormat);
  EXPECT_EQ(clipboard().register_format("HTML Format"), html);
  EXPECT_NE(clipboard().register_format("Rich Text Format"), html);
  EXPECT_FALSE(clipboard().is_format_available(kNoFormat));
}

TEST_P(PortContractTest, AnotherAppsCopyMovesTheSequenceAndOffersItsFormats) {
  const auto before = clipboard().sequence_number();
  const FormatId rtf = clipboard().register_format("Rich Text Format");
  env_->OtherAppCopies({{kFormatUnicodeText, {'a', 0, 0, 0}}, {rtf, {'{', 'b', '}'}}});
  EXPECT_NE(clipboard().sequence_number(), before);
  EXPECT_TRUE(clipboard().is_format_available(kFormatUnicodeText));
  EXPECT_TRUE(clipboard().is_format_available(rtf));
  EXPECT_FALSE(clipboard().is_format_available(kFormatDib));

  ASSERT_TRUE(clipboard().open(kSessionWindow));
  FormatRead whole = clipboard().read(rtf, 3);
  EXPECT_EQ(whole.kind, FormatRead::Kind::kData);
  EXPECT_EQ(whole.bytes, (Bytes{'{', 'b', '}'}));
  FormatRead bounded = clipboard().read(rtf, 2);
  EXPECT_EQ(bounded.kind, FormatRead::Kind::kTooLarge);
  EXPECT_EQ(bounded.size, 3u);
  EXPECT_TRUE(bounded.bytes.empty());
  EXPECT_EQ(clipboard().read(kFormatDib, 100).kind, FormatRead::Kind::kAbsent);
  clipboard().close();
}

TEST_P(PortContractTest, AWriteIsOwnedByTheSessionWindowAndNumberedOnClose) {
  const auto before = clipboard().sequence_number();
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  ASSERT_TRUE(clipboard().empty().ok());
  const FormatId png = clipboard().register_format("PNG");
  const Bytes text = {'h', 0, 'i', 0, 0, 0};
  ASSERT_TRUE(clipboard().set_data(kFormatUnicodeText, text).ok());
  ASSERT_TRUE(clipboard().set_data(png, Bytes{1, 2, 3}).ok());
  clipboard().close();
  const auto after = clipboard().sequence_number();
  EXPECT_NE(after, before);
  EXPECT_EQ(clipboard().owner(), kSessionWindow);

  const std::uint64_t fetched = clipboard().served_conversions();
  ASSERT_TRUE(clipboard().open(kSessionWindow + 1));
  EXPECT_EQ(clipboard().read(kFormatUnicodeText, 1024).bytes, text);
  EXPECT_EQ(clipboard().read(png, 1024).bytes, (Bytes{1, 2, 3}));
  clipboard().close();
  EXPECT_EQ(clipboard().sequence_number(), after) << "reading changes nothing";
  EXPECT_EQ(clipboard().served_conversions(), fetched) << "the program's own reads are no paste";
}

TEST_P(PortContractTest, OneSessionAtATime) {
  env_->OtherAppHolds(milliseconds(100));
  // Held by another application: either the session does not open, or
  // (where opening asks the owner nothing) it cannot read the contents yet.
  if (clipboard().open(kSessionWindow)) {
    EXPECT_EQ(clipboard().read(kFormatUnicodeText, 1024).kind, FormatRead::Kind::kBusy)
        << "held by another application";
    clipboard().close();
  }
  env_->Wait(milliseconds(150));
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  std::atomic<bool> other_opened{true};
  std::thread([&] { other_opened = clipboard().open(kSessionWindow + 1); }).join();
  EXPECT_FALSE(other_opened) << "another thread waits for this session";
  clipboard().close();
  std::thread([&] {
    other_opened = clipboard().open(kSessionWindow + 1);
    if (other_opened) clipboard().close();
  }).join();
  EXPECT_TRUE(other_opened);
}

class RecordingDelegate final : public ListenerDelegate {
 public:
  void on_clipboard_update() override { ++updates; }
  void on_app_message() override { ++app_messages; }
  void on_timer(int id) override {
    ++timers;
    last_timer = id;
  }
  void on_power_resume() override { ++resumes; }
  std::atomic<int> updates{0}, app_messages{0}, timers{0}, resumes{0}, last_timer{0};
};

TEST_P(PortContractTest, ListenerLoopDeliversNotificationsTimersAndMessages) {
  RecordingDelegate delegate;
  ListenerHost& host = env_->listener_host();
  std::atomic<bool> added{false};
  std::thread loop([&] {
    ASSERT_TRUE(host.create_window().ok());
    added = host.add_clipboard_listener();
    host.set_timer(kCaptureRetryTimer, milliseconds(400));
    host.run(delegate);
  });
  while (!added) std::this_thread::yield();
  env_->SettleListener();
  // Checked before the copy, whose time on a loaded machine (a helper
  // program starting, a value read) is not the timer's business.
  EXPECT_EQ(delegate.timers, 0);
  env_->OtherAppCopies({{kFormatUnicodeText, {'x', 0, 0, 0}}});
  env_->SettleListener();
  EXPECT_EQ(delegate.updates, 1);
  EXPECT_TRUE(host.post_app_message());
  env_->SettleListener();
  EXPECT_EQ(delegate.app_messages, 1);
  env_->Wait(milliseconds(450));
  env_->SettleListener();
  EXPECT_GE(delegate.timers, 1);
  EXPECT_EQ(delegate.last_timer, kCaptureRetryTimer);
  host.stop();
  loop.join();
}

// The machine waking reaches the loop once, as the power-resume notice.
TEST_P(PortContractTest, TheMachineWakingIsReportedOnce) {
  RecordingDelegate delegate;
  ListenerHost& host = env_->listener_host();
  std::atomic<bool> ready{false};
  std::thread loop([&] {
    ASSERT_TRUE(host.create_window().ok());
    ready = true;
    host.run(delegate);
  });
  while (!ready) std::this_thread::yield();
  env_->SettleListener();
  env_->MachineResumes();
  // The notice comes over a bus on real backends: wait for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (delegate.resumes == 0 && std::chrono::steady_clock::now() < deadline) {
    env_->SettleListener();
    std::this_thread::sleep_for(milliseconds(5));
  }
  env_->SettleListener();
  EXPECT_EQ(delegate.resumes, 1);
  EXPECT_EQ(delegate.updates, 0);
  host.stop();
  loop.join();
}

// Makes the window again from inside the loop when it is lost, as the core
// does on its retry timer.
class RecoveringDelegate final : public ListenerDelegate {
 public:
  explicit RecoveringDelegate(ListenerHost& host) : host_(host) {}
  void on_clipboard_update() override { ++updates; }
  void on_app_message() override {}
  void on_timer(int) override {}
  void on_power_resume() override {}
  void on_window_lost() override {
    ++losses;
    added_while_lost = host_.add_clipboard_listener();
    auto window = host_.create_window();
    if (window.ok()) new_window = *window;
    added_again = window.ok() && host_.add_clipboard_listener();
  }
  std::atomic<int> updates{0}, losses{0};
  std::atomic<bool> added_while_lost{true}, added_again{false};
  std::atomic<WindowId> new_window{kNoWindow};

 private:
  ListenerHost& host_;
};

TEST_P(PortContractTest, AKilledListenerWindowIsReportedOnceAndCanBeMadeAgain) {
  if (!env_->CanKillListenerWindow()) {
    GTEST_SKIP() << "no client of this backend can take the listener's connection away";
  }
  ListenerHost& host = env_->listener_host();
  RecoveringDelegate delegate(host);
  std::atomic<WindowId> first{kNoWindow};
  std::atomic<bool> ready{false};
  std::thread loop([&] {
    auto window = host.create_window();
    if (window.ok() && host.add_clipboard_listener()) first = *window;
    ready = true;
    if (first != kNoWindow) host.run(delegate);
  });
  while (!ready) std::this_thread::yield();
  if (first == kNoWindow) {
    loop.join();
    FAIL() << "no listener window";
  }
  env_->SettleListener();
  env_->KillListenerWindow(first);
  // The loss reaches the loop through the display server: wait for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (delegate.losses == 0 && std::chrono::steady_clock::now() < deadline) {
    env_->SettleListener();
    std::this_thread::sleep_for(milliseconds(5));
  }
  env_->SettleListener();
  EXPECT_EQ(delegate.losses, 1);
  EXPECT_FALSE(delegate.added_while_lost) << "no listener without a window";
  EXPECT_TRUE(delegate.added_again);
  // (X11 may give the new window the number the killed one had.)
  EXPECT_NE(delegate.new_window, kNoWindow);

  env_->OtherAppCopies({{kFormatUnicodeText, {'y', 0, 0, 0}}});
  env_->SettleListener();
  EXPECT_EQ(delegate.updates, 1) << "the new window hears changes";
  EXPECT_EQ(delegate.losses, 1);
  host.stop();
  loop.join();
}

TEST_P(PortContractTest, KeyBatchesReportTheInsertedCount) {
  const KeyEvent unassigned[] = {{kVkUnassigned, false}, {kVkUnassigned, true}};
  EXPECT_EQ(env_->keyboard().send_batch(unassigned), 2u);
  EXPECT_FALSE(env_->keyboard().is_key_held(kVkUnassigned));
}

TEST_P(PortContractTest, DesktopKnowsThisProcess) {
  const ProcessId self = env_->desktop().own_pid();
  EXPECT_NE(self, 0u);
  EXPECT_TRUE(env_->desktop().process_image_path(self).has_value());
  EXPECT_TRUE(env_->desktop().own_integrity_level().has_value());
  EXPECT_FALSE(env_->desktop().is_window(0xFFFF'FFF0));
}

// Polls `done` while time passes (fake time on the fake backend) for up to
// 20 s of real time; true once it holds.
template <typename Pred>
bool Eventually(PortEnv& env, Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    env.Wait(milliseconds(10));
  }
  return true;
}

// (KWin keeps Ctrl+Alt+F1..F12 for switching terminals.)
constexpr Accelerator kShortcut{kModControl | kModShift, 0x76};       // F7
constexpr Accelerator kOtherShortcut{kModControl | kModShift, 0x77};  // F8
constexpr Accelerator kHeldByOtherApp{kModControl | kModAlt, 0x78};   // F9

// Each shortcut event the handler got, and whether it ran on the UI thread.
struct ShortcutLog {
  struct Event {
    Accelerator accelerator;
    HotkeyState state;
    bool on_ui_thread;
  };
  void Add(const Accelerator& accelerator, HotkeyState state, bool on_ui_thread) {
    std::lock_guard lock(mutex);
    events.push_back({accelerator, state, on_ui_thread});
  }
  int Count(const Accelerator& accelerator, HotkeyState state) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Event& e) {
      return e.accelerator == accelerator && e.state == state;
    }));
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::mutex mutex;
  std::vector<Event> events;
};

TEST_P(PortContractTest, AShortcutIsFreeAgainOnceUnregistered) {
  Hotkeys& hotkeys = env_->hotkeys();
  ASSERT_TRUE(hotkeys.register_hotkey(kShortcut).ok());
  hotkeys.unregister_all();
  hotkeys.unregister_all();  // harmless with nothing registered
  EXPECT_TRUE(hotkeys.register_hotkey(kShortcut).ok()) << "registered again";
  hotkeys.unregister_all();
}

TEST_P(PortContractTest, AShortcutAnotherAppHoldsIsRefused) {
  env_->OtherAppTakes(kHeldByOtherApp);
  Hotkeys& hotkeys = env_->hotkeys();
  const Status taken = hotkeys.register_hotkey(kHeldByOtherApp);
  ASSERT_FALSE(taken.ok());
  EXPECT_FALSE(taken.message().empty()) << "the refusal says why";
  EXPECT_TRUE(hotkeys.register_hotkey(kShortcut).ok()) << "another combination is free";
  hotkeys.unregister_all();
}

TEST_P(PortContractTest, AShortcutPressIsDeliveredOnceOnTheUiThread) {
  Hotkeys& hotkeys = env_->hotkeys();
  // Shared with the handler: a late task may run after the case ends.
  auto log = std::make_shared<ShortcutLog>();
  hotkeys.set_handler([log, ui = env_->ui_thread()](const Accelerator& a, HotkeyState state) {
    log->Add(a, state, std::this_thread::get_id() == ui);
  });
  ASSERT_TRUE(hotkeys.register_hotkey(kShortcut).ok());
  env_->UserPresses(kShortcut);
  ASSERT_TRUE(Eventually(*env_, [&] { return log->Count(kShortcut, HotkeyState::kReleased); }))
      << log->Events().size() << " events, no release";
  EXPECT_EQ(log->Count(kShortcut, HotkeyState::kPressed), 1);
  for (const auto& event : log->Events()) {
    EXPECT_TRUE(event.on_ui_thread) << "handled off the UI thread";
    EXPECT_EQ(event.accelerator, kShortcut);
  }

  // Unregistered, the combination is silent: pressed before another
  // registered one, it would come first.
  hotkeys.unregister_all();
  ASSERT_TRUE(hotkeys.register_hotkey(kOtherShortcut).ok());
  const std::size_t before = log->Events().size();
  env_->UserPresses(kShortcut);
  env_->UserPresses(kOtherShortcut);
  ASSERT_TRUE(
      Eventually(*env_, [&] { return log->Count(kOtherShortcut, HotkeyState::kReleased); }));
  const auto events = log->Events();
  ASSERT_GT(events.size(), before);
  EXPECT_EQ(events[before].accelerator, kOtherShortcut);
  EXPECT_EQ(events[before].state, HotkeyState::kPressed);
  hotkeys.unregister_all();
  hotkeys.set_handler(nullptr);
}

TEST_P(PortContractTest, TheWindowSetInFrontIsTheForegroundWindow) {
  Desktop& desktop = env_->desktop();
  const WindowId first = env_->OtherAppOpensWindow();
  const WindowId second = env_->OtherAppOpensWindow();
  if (IsSkipped()) return;  // the desktop never showed the other application's window
  ASSERT_NE(first, kNoWindow);
  ASSERT_NE(second, kNoWindow);
  for (const WindowId window : {first, second, first}) {
    EXPECT_TRUE(desktop.set_foreground_window(window));
    EXPECT_TRUE(Eventually(*env_, [&] { return desktop.foreground_window() == window; }))
        << "in front: " << desktop.foreground_window() << ", asked for " << window;
  }
  env_->OtherAppClosesWindow(second);
  env_->OtherAppClosesWindow(first);
}

TEST_P(PortContractTest, AClosedWindowIsNoLongerAWindow) {
  Desktop& desktop = env_->desktop();
  const WindowId window = env_->OtherAppOpensWindow();
  if (IsSkipped()) return;  // the desktop never showed the other application's window
  ASSERT_NE(window, kNoWindow);
  EXPECT_TRUE(desktop.is_window(window));
  env_->OtherAppClosesWindow(window);
  EXPECT_TRUE(Eventually(*env_, [&] { return !desktop.is_window(window); }));
}

INSTANTIATE_TEST_SUITE_P(Backends, PortContractTest, ::testing::ValuesIn(port_env_factories()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace pelta::platform::testing
