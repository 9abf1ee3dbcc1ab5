// The hotkey through the GlobalShortcuts portal against the stand-in
// portal: the app id registered before the session, the trigger asked
// for, the binding's answer, presses and releases handed to the UI-thread
// queue with their activation token, rebinding, a shortcut the user
// declined, and a dialog left open while the program goes on.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "portal_fixture.h"

namespace pelta::platform::portal::testing {
namespace {

using Answer = FakeDesktopPortal::Answer;

// Generous: the machine running the tests may be heavily loaded.
constexpr std::chrono::seconds kSignalWait{30};

const Accelerator kCtrlShiftV{kModControl | kModShift, 'V'};
const Accelerator kCtrlAltP{kModControl | kModAlt, 'P'};

// Stands in for the UI thread: tasks wait here until the test runs them.
class UiQueue {
 public:
  std::function<void(std::function<void()>)> poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      changed_.notify_all();
    };
  }
  // Runs the next task; false when none came within kSignalWait.
  bool RunNext() {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, kSignalWait, [this] { return !tasks_.empty(); })) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }
  // Runs every task already queued, without waiting; how many ran.
  int RunQueued() {
    int ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return ran;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
};

struct Press {
  Accelerator accelerator;
  HotkeyState state;
  std::string token;  // activation_token() read inside the handler
};

struct Outcome {
  Accelerator accelerator;
  Status status;
};

class GlobalShortcutsHotkeysTest : public PortalTest {
 protected:
  std::unique_ptr<PortalHotkeys> Create() {
    auto hotkeys = CreateGlobalShortcutsHotkeys(Options(), ui_.poster());
    EXPECT_TRUE(hotkeys.ok()) << hotkeys.message();
    if (!hotkeys.ok()) return nullptr;
    std::unique_ptr<PortalHotkeys> h = std::move(*hotkeys);
    h->set_handler([this, raw = h.get()](const Accelerator& a, HotkeyState s) {
      presses_.push_back({a, s, raw->activation_token()});
    });
    h->set_outcome_handler([this](const Accelerator& a, const Status& status) {
      outcomes_.push_back({a, status});
    });
    return h;
  }

  // Registers `accelerator` and runs the UI thread's tasks until the
  // desktop's answer to it came; that answer (an error when none came).
  Status Bind(PortalHotkeys& hotkeys, const Accelerator& accelerator) {
    const std::size_t before = outcomes_.size();
    Status accepted = hotkeys.register_hotkey(accelerator);
    if (!accepted.ok()) return accepted;
    while (outcomes_.size() == before) {
      if (!ui_.RunNext()) return MakeError("the binding was never answered");
    }
    EXPECT_EQ(outcomes_.back().accelerator, accelerator);
    return outcomes_.back().status;
  }

  UiQueue ui_;
  std::vector<Press> presses_;
  std::vector<Outcome> outcomes_;
};

TEST_F(GlobalShortcutsHotkeysTest, BindsAfterRegisteringTheAppAndShowsTheDesktopsTrigger) {
  FakeDesktopPortal& portal = StartPortal();
  auto hotkeys = Create();
  ASSERT_TRUE(hotkeys);

  Status bound = Bind(*hotkeys, kCtrlShiftV);
  ASSERT_TRUE(bound.ok()) << bound.message();

  const auto record = portal.record();
  EXPECT_EQ(record.registered_apps, std::vector<std::string>{"com.pelta.app"});
  ASSERT_GE(record.calls.size(), 3u);
  EXPECT_EQ(record.calls[0], "Registry.Register");
  EXPECT_EQ(record.calls[1], "GlobalShortcuts.CreateSession");
  EXPECT_EQ(record.calls[2], "GlobalShortcuts.BindShortcuts");
  EXPECT_EQ(record.preferred_triggers, std::vector<std::string>{"CTRL+SHIFT+v"});
  EXPECT_EQ(hotkeys->trigger_description(), "Press Ctrl+Shift+V");

  portal.emit_shortcuts_changed(portal.bound_session(), "Press Super+V");
  EXPECT_TRUE(WaitFor([&] { return hotkeys->trigger_description() == "Press Super+V"; }))
      << hotkeys->trigger_description();
}

TEST_F(GlobalShortcutsHotkeysTest, ActivatedIsAPressOnTheUiThreadWithItsToken) {
  FakeDesktopPortal& portal = StartPortal();
  auto hotkeys = Create();
  ASSERT_TRUE(hotkeys);
  ASSERT_TRUE(Bind(*hotkeys, kCtrlShiftV).ok());
  const std::string session = portal.bound_session();
  ASSERT_FALSE(session.empty());

  // Another program's shortcut and another session are not ours.
  portal.emit_activated(session, "someone-else", "x");
  portal.emit_activated("/org/freedesktop/portal/desktop/session/x/y", "show-popup", "y");
  portal.emit_activated(session, "show-popup", "activation-1");
  portal.emit_deactivated(session, "show-popup");
  portal.emit_activated(session, "show-popup", "");

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ui_.RunNext()) << "press " << i << " never came";
  ASSERT_EQ(presses_.size(), 3u);
  EXPECT_EQ(presses_[0].accelerator, kCtrlShiftV);
  EXPECT_EQ(presses_[0].state, HotkeyState::kPressed);
  EXPECT_EQ(presses_[0].token, "activation-1");
  EXPECT_EQ(presses_[1].state, HotkeyState::kReleased);
  EXPECT_EQ(presses_[2].state, HotkeyState::kPressed);
  EXPECT_EQ(presses_[2].token, "");
}

TEST_F(GlobalShortcutsHotkeysTest, SetHotkeyRebindsInAFreshSession) {
  FakeDesktopPortal& portal = StartPortal();
  auto hotkeys = Create();
  ASSERT_TRUE(hotkeys);
  ASSERT_TRUE(Bind(*hotkeys, kCtrlShiftV).ok());
  const std::string first = portal.bound_session();

  // What the app does when the user picks another shortcut.
  hotkeys->unregister_all();
  ASSERT_TRUE(Bind(*hotkeys, kCtrlAltP).ok());
  const std::string second = portal.bound_session();

  auto record = portal.record();
  EXPECT_EQ(record.preferred_triggers, (std::vector<std::string>{"CTRL+SHIFT+v", "CTRL+ALT+p"}));
  EXPECT_EQ(record.sessions_closed, std::vector<std::string>{first});
  EXPECT_NE(second, first);
  // The app id is registered once per program.
  EXPECT_EQ(record.registered_apps.size(), 1u);

  portal.emit_activated(first, "show-popup", "stale");
  portal.emit_activated(second, "show-popup", "fresh");
  ASSERT_TRUE(ui_.RunNext());
  ASSERT_EQ(presses_.size(), 1u);
  EXPECT_EQ(presses_[0].accelerator, kCtrlAltP);
  EXPECT_EQ(presses_[0].token, "fresh");

  hotkeys.reset();
  record = portal.record();
  EXPECT_EQ(record.sessions_closed, (std::vector<std::string>{first, second}));
}

TEST_F(GlobalShortcutsHotkeysTest, ADeclinedOrUnansweredShortcutIsAnErrorAndLeavesNoSession) {
  const Answer answers[] = {Answer::kRefuse, Answer::kCancel, Answer::kNoAnswer};
  for (const Answer answer : answers) {
    SCOPED_TRACE(static_cast<int>(answer));
    portal_.reset();
    FakeDesktopPortal& portal = StartPortal({.bind = answer});
    auto hotkeys = Create();
    ASSERT_TRUE(hotkeys);
    const Status bound = Bind(*hotkeys, kCtrlShiftV);
    EXPECT_FALSE(bound.ok());
    if (answer == Answer::kRefuse) {  // the user's "no" (response 1)
      EXPECT_EQ(bound.message(), "the shortcut was declined in the desktop's dialog");
    }
    const auto record = portal.record();
    EXPECT_EQ(record.sessions_closed, record.sessions_created);
    EXPECT_EQ(hotkeys->trigger_description(), "");
  }
}

TEST_F(GlobalShortcutsHotkeysTest, BindsWhereThePortalHasNoRegistryAndRefusesUnnamedKeys) {
  FakeDesktopPortal& portal = StartPortal({.registry = false});
  auto hotkeys = Create();
  ASSERT_TRUE(hotkeys);
  EXPECT_TRUE(Bind(*hotkeys, {kModSuper | kModAlt, 0x71}).ok());
  EXPECT_FALSE(portal.bound_session().empty());
  EXPECT_EQ(portal.record().preferred_triggers, std::vector<std::string>{"LOGO+ALT+F2"});
  // Pause has no name in the shortcuts' language.
  EXPECT_FALSE(hotkeys->register_hotkey({kModControl, 0x13}).ok());
}

// While the desktop's dialog is open nobody waits for it, and the program
// may go on: a new registration or unregister_all() withdraws the open
// binding, whose answer never reaches the program, and leaves no session.
TEST_F(GlobalShortcutsHotkeysTest, AnOpenDialogBlocksNobodyAndIsWithdrawnByTheNextChange) {
  FakeDesktopPortal& portal = StartPortal({.bind = Answer::kNoAnswer});
  PortalOptions options = Options();
  // Far beyond any test's run: only a withdrawal ends these waits.
  options.consent_deadline = std::chrono::hours(1);
  auto created = CreateGlobalShortcutsHotkeys(options, ui_.poster());
  ASSERT_TRUE(created.ok()) << created.message();
  std::unique_ptr<PortalHotkeys> hotkeys = std::move(*created);
  hotkeys->set_outcome_handler([this](const Accelerator& a, const Status& status) {
    outcomes_.push_back({a, status});
  });

  ASSERT_TRUE(hotkeys->register_hotkey(kCtrlShiftV).ok());
  // A second registration while the first dialog is open, as a change of
  // the shortcut in the settings window would make it.
  ASSERT_TRUE(hotkeys->register_hotkey(kCtrlAltP).ok());
  hotkeys->unregister_all();
  EXPECT_EQ(ui_.RunQueued(), 0);
  EXPECT_TRUE(outcomes_.empty());
  auto record = portal.record();
  EXPECT_EQ(record.sessions_created.size(), 2u);
  EXPECT_EQ(record.sessions_closed, record.sessions_created);

  // Going away with a dialog open withdraws it too.
  ASSERT_TRUE(hotkeys->register_hotkey(kCtrlShiftV).ok());
  hotkeys.reset();
  record = portal.record();
  EXPECT_EQ(record.sessions_created.size(), 3u);
  EXPECT_EQ(record.sessions_closed, record.sessions_created);
  EXPECT_EQ(ui_.RunQueued(), 0);
}

}  // namespace
}  // namespace pelta::platform::portal::testing
