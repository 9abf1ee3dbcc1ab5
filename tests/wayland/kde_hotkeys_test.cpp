// The Hotkeys port on KDE (kglobalaccel): the Qt key codes of
// accelerators both ways, and on a private KWin's own kglobalaccel the
// shortcut's presses and releases, a combination another program holds, and
// the user giving the shortcut another key in KDE's settings. Skips with
// KWin's error when KWin does not start on the machine.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kde/kglobalaccel_hotkeys.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "wayland/wayland_session.h"

namespace pelta::platform::kde {
namespace {

using pelta::testing::chord;
using pelta::testing::eventually;
using pelta::testing::WaylandRig;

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
      {{kModControl, 0x88}, std::nullopt},  // after F24: no function key
      {{kModControl, 0x90}, std::nullopt},  // NumLock is not Qt's F33
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qt_key_code(c.accelerator), c.code)
        << c.accelerator.modifiers << "+" << c.accelerator.key;
    if (c.code) {
      EXPECT_EQ(accelerator_of_qt_key(*c.code), c.accelerator);
    }
  }
}

// Every accelerator KDE can be given comes back from its Qt key code, so a
// key changed in KDE's settings reads as the key it is.
TEST(KdeHotkeys, QtKeyCodesReadBackToTheirAccelerators) {
  int expressible = 0;
  for (std::uint32_t modifiers = 0; modifiers < 16; ++modifiers) {
    for (int vk = 0; vk < 0x100; ++vk) {
      const Accelerator accelerator{modifiers, static_cast<VirtualKey>(vk)};
      const std::optional<int> code = qt_key_code(accelerator);
      if (!code) continue;
      ++expressible;
      EXPECT_EQ(accelerator_of_qt_key(*code), accelerator) << modifiers << "+" << vk;
    }
  }
  EXPECT_EQ(expressible, 16 * (26 + 10 + 24 + 15));
  constexpr int kKeypad = 0x20000000, kCtrl = 0x04000000;
  const std::pair<int, const char*> unreadable[] = {
      {0, "nothing"},
      {kCtrl, "a modifier alone"},
      {kCtrl | kKeypad | '5', "the keypad's 5"},
      {kCtrl | 0x01000048, "F25"},
      {kCtrl | 0x21, "'!'"},
  };
  for (const auto& [code, what] : unreadable) {
    EXPECT_EQ(accelerator_of_qt_key(code), std::nullopt) << what;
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
  Hotkeys& hotkeys = rig.ports().hotkeys();
  PressLog log;
  hotkeys.set_handler(log.handler());
  // (KWin keeps Ctrl+Alt+F1..F12 for switching terminals.)
  constexpr VirtualKey kF7 = 0x76, kK = 'K';
  const Accelerator first{kModControl | kModShift, kF7};
  const Accelerator second{kModControl | kModAlt, kK};
  ASSERT_TRUE(hotkeys.register_hotkey(first).ok());
  // Setting another shortcut replaces the first.
  ASSERT_TRUE(hotkeys.register_hotkey(second).ok());
  Keyboard& keyboard = rig.ports().keyboard();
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

// A stand-in for the UI thread's queue: tasks wait there until run.
class UiQueue {
 public:
  KGlobalAccelHotkeys::PostToUi post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    };
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  void RunAll() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

TEST(KdeHotkeys, PressesAreHandedToTheUiThreadsQueue) {
  REQUIRE_KWIN();
  WaylandRig rig;  // its keyboard types; its own hotkeys stay unregistered
  ASSERT_TRUE(rig.ok()) << rig.error();
  UiQueue queue;
  auto hotkeys = KGlobalAccelHotkeys::Create(queue.post());
  ASSERT_TRUE(hotkeys.ok()) << hotkeys.message();
  PressLog log;
  (*hotkeys)->set_handler(log.handler());
  const Accelerator accelerator{kModControl | kModShift, 'J'};
  ASSERT_TRUE((*hotkeys)->register_hotkey(accelerator).ok());
  const auto keys = chord({kVkLControl, kVkLShift, 'J'});
  ASSERT_EQ(rig.ports().keyboard().send_batch(keys), keys.size());
  ASSERT_TRUE(eventually([&] { return queue.size() == 2; }));
  EXPECT_TRUE(log.events().empty()) << "the handler ran outside the queue";
  queue.RunAll();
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
  const Status taken = rig.ports().hotkeys().register_hotkey({kModControl | kModAlt, 0x78});
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.message(), "the combination is taken by another application");
  EXPECT_TRUE(rig.ports().hotkeys().register_hotkey({kModControl | kModAlt, 0x79}).ok());
  rig.ports().hotkeys().unregister_all();
}

// What forget-me removes on KDE: the action kglobalaccel keeps for this
// program, found and unregistered by the helpers and by pelta-cli itself.
TEST(KdeHotkeys, ForgetMeRemovesTheActionKglobalaccelKeeps) {
  REQUIRE_KWIN();
  auto hotkeys = KGlobalAccelHotkeys::Create(nullptr);
  ASSERT_TRUE(hotkeys.ok()) << hotkeys.message();
  const Accelerator accelerator{kModControl | kModShift, 'U'};
  ASSERT_TRUE((*hotkeys)->register_hotkey(accelerator).ok());
  const auto registered = [] {
    const Result<bool> there = kglobalaccel_action_registered();
    EXPECT_TRUE(there.ok()) << there.message();
    return there.ok() && *there;
  };
  ASSERT_TRUE(registered());
  const Result<bool> removed = unregister_kglobalaccel_action();
  ASSERT_TRUE(removed.ok()) << removed.message();
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(registered());
  const Result<bool> again = unregister_kglobalaccel_action();
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_FALSE(*again) << "nothing was left to remove";

  // The session's HOME and bus are the test's own.
  ASSERT_TRUE((*hotkeys)->register_hotkey(accelerator).ok());
  ASSERT_TRUE(registered());
  pelta::testing::TempDir scratch;
  const auto run = pelta::testing::run_program(
      std::string("GSETTINGS_BACKEND=keyfile ") + PELTA_CLI + " forget-me --yes", "",
      scratch.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "removed the KDE global shortcut\n");
  EXPECT_FALSE(registered());
}

// Records the keys the change handler got.
class ChangeLog {
 public:
  HotkeyChangeHandler handler() {
    return [this](const Accelerator& a) {
      std::lock_guard lock(mutex_);
      changes_.push_back(a);
    };
  }
  std::vector<Accelerator> changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  std::mutex mutex_;
  std::vector<Accelerator> changes_;
};

// Plays the user giving this program's action other keys in KDE's
// settings, which call kglobalaccel's setForeignShortcutKeys from a
// process of their own: here a connection of its own. Each key is one
// sequence of four chords, the unused ones 0, as kglobalaccel writes them.
::testing::AssertionResult ChangeInKdeSettings(const std::vector<int>& keys) {
  GError* error = nullptr;
  GDBusConnection* settings = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!settings) {
    const std::string why = error->message;
    g_error_free(error);
    return ::testing::AssertionFailure() << "no bus connection: " << why;
  }
  const char* const id[] = {"com.pelta.app", "show-popup", "Pelta", "Open the clipboard history"};
  GVariantBuilder sequences;
  g_variant_builder_init(&sequences, G_VARIANT_TYPE("a(ai)"));
  for (int key : keys) {
    const gint32 chords[] = {key, 0, 0, 0};
    g_variant_builder_add(
        &sequences, "(@ai)",
        g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, chords, 4, sizeof(gint32)));
  }
  GVariant* reply = g_dbus_connection_call_sync(
      settings, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
      "setForeignShortcutKeys", g_variant_new("(@asa(ai))", g_variant_new_strv(id, 4), &sequences),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(settings);
  if (!reply) {
    const std::string why = error->message;
    g_error_free(error);
    return ::testing::AssertionFailure() << "setForeignShortcutKeys: " << why;
  }
  g_variant_unref(reply);
  return ::testing::AssertionSuccess();
}

constexpr int kQtCtrl = 0x04000000, kQtAlt = 0x08000000, kQtShift = 0x02000000;
constexpr int kQtKeypad = 0x20000000;

// The key set in KDE's settings reaches the change handler, presses of
// it keep arriving, and the next start, registering the stored (followed)
// key, keeps it. Announcements that leave this program's key in place,
// remove it, or hold no Accelerator change nothing.
TEST(KdeHotkeys, AKeyChangedInKdesSettingsReachesTheChangeHandlerAndKeepsWorking) {
  REQUIRE_KWIN();
  WaylandRig rig;  // its keyboard types; its own hotkeys stay unregistered
  ASSERT_TRUE(rig.ok()) << rig.error();
  Keyboard& keyboard = rig.ports().keyboard();
  const Accelerator set_here{kModControl | kModShift, 'J'};
  const Accelerator set_in_kde{kModControl | kModAlt, 'L'};
  const auto old_keys = chord({kVkLControl, kVkLShift, 'J'});
  const auto new_keys = chord({kVkLControl, kVkLMenu, 'L'});

  auto first = KGlobalAccelHotkeys::Create(nullptr);
  ASSERT_TRUE(first.ok()) << first.message();
  PressLog presses;
  ChangeLog changes;
  (*first)->set_handler(presses.handler());
  (*first)->set_change_handler(changes.handler());
  ASSERT_TRUE((*first)->register_hotkey(set_here).ok());

  const int ctrl_shift_j = kQtCtrl | kQtShift | 'J';
  const std::vector<int> unchanged[] = {
      {ctrl_shift_j},                          // this program's own key
      {ctrl_shift_j, kQtCtrl | kQtAlt | 'M'},  // a second key beside it
      {},                                      // removed
      {kQtCtrl | kQtKeypad | '5'},             // no Accelerator for it
  };
  for (const auto& keys : unchanged) ASSERT_TRUE(ChangeInKdeSettings(keys));
  ASSERT_TRUE(ChangeInKdeSettings({kQtCtrl | kQtAlt | 'L'}));
  // Announcements arrive in order: had one before changed anything, it
  // would lead the log.
  ASSERT_TRUE(eventually([&] { return !changes.changes().empty(); })) << "no change announced";
  EXPECT_EQ(changes.changes(), std::vector<Accelerator>{set_in_kde});

  // Types the old key, then the new one: had the old one fired, it would
  // lead the log.
  const auto only_the_new_key_fires = [&](PressLog& log) {
    ASSERT_EQ(keyboard.send_batch(old_keys), old_keys.size());
    ASSERT_EQ(keyboard.send_batch(new_keys), new_keys.size());
    ASSERT_TRUE(eventually([&] { return log.events().size() >= 2; }));
    EXPECT_EQ(log.events(),
              (std::vector<std::pair<Accelerator, HotkeyState>>{
                  {set_in_kde, HotkeyState::kPressed}, {set_in_kde, HotkeyState::kReleased}}));
  };
  only_the_new_key_fires(presses);

  // The next start registers the stored key, now the one chosen in KDE.
  first->reset();
  auto next = KGlobalAccelHotkeys::Create(nullptr);
  ASSERT_TRUE(next.ok()) << next.message();
  PressLog next_presses;
  (*next)->set_handler(next_presses.handler());
  (*next)->set_change_handler(changes.handler());
  ASSERT_TRUE((*next)->register_hotkey(set_in_kde).ok());
  only_the_new_key_fires(next_presses);
  EXPECT_EQ(changes.changes(), std::vector<Accelerator>{set_in_kde}) << "the start is no change";
  (*next)->unregister_all();
}

// The change handler runs where the UI thread's queue puts it.
TEST(KdeHotkeys, ChangesAreHandedToTheUiThreadsQueue) {
  REQUIRE_KWIN();
  UiQueue queue;
  auto hotkeys = KGlobalAccelHotkeys::Create(queue.post());
  ASSERT_TRUE(hotkeys.ok()) << hotkeys.message();
  ChangeLog changes;
  (*hotkeys)->set_change_handler(changes.handler());
  ASSERT_TRUE((*hotkeys)->register_hotkey({kModControl | kModShift, 'J'}).ok());
  ASSERT_TRUE(ChangeInKdeSettings({kQtCtrl | kQtShift | 0x01000031}));  // F2
  ASSERT_TRUE(eventually([&] { return queue.size() == 1; }));
  EXPECT_TRUE(changes.changes().empty()) << "the handler ran outside the queue";
  queue.RunAll();
  const Accelerator f2{kModControl | kModShift, 0x71};
  EXPECT_EQ(changes.changes(), std::vector<Accelerator>{f2});
  (*hotkeys)->unregister_all();
}

}  // namespace
}  // namespace pelta::platform::kde
