// Registering the global hotkey, its fall-back and its pressed handler.
#include "app/hotkey.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "db/settings.h"
#include "popup/popup.h"
#include "state/settings_store.h"
#include "state/status.h"

namespace pelta::app {
namespace {

using HotkeyTest = AppShellTest;
using platform::Accelerator;

// Drives start-up registration, shortcut changes from the app and changes made in the desktop, and
// checks that the fake desktop's registrations, the settings, the status error, the events and the
// log agree afterwards. A test first arranges what the desktop will refuse or delay, then calls
// the function and reads the outcome back through the fixture. Tests that press a key or deliver a
// change from the desktop install the handler first, and run the shell's UI tasks before looking
// at the popup window.
const Accelerator kDefault{platform::kModControl | platform::kModAlt, 'V'};
const Accelerator kCtrlAltK{platform::kModControl | platform::kModAlt, 'K'};
const Accelerator kAltShiftC{platform::kModAlt | platform::kModShift, 'C'};

// A refused change has to leave no trace except the answer and a log line: the old registration,
// the stored text and an empty status error all stay, and no event is sent because nothing
// changed.
TEST_F(HotkeyTest, TakenCombinationKeepsThePreviousShortcut) {
  install_hotkey_handler(ctx());
  register_startup_hotkey(ctx());
  ASSERT_EQ(fake().hotkeys.registered(), std::vector<Accelerator>{kDefault});
  fake().hotkeys.TakenByOtherApp(kCtrlAltK);

  auto answer = set_hotkey(ctx(), "Ctrl+Alt+K");
  ASSERT_FALSE(answer.ok());
  // The message repeats the shortcut as it was typed, "Ctrl+Alt+K", not in the "Control+Alt+K"
  // spelling.
  EXPECT_EQ(answer.message(),
            "Couldn't register Ctrl+Alt+K. Another app may already use it — try a different "
            "combination. (HotKey already registered)");
  EXPECT_NE(log_text().find("hotkey registration failed: HotKey already registered\n"),
            std::string::npos);
  EXPECT_EQ(fake().hotkeys.registered(), std::vector<Accelerator>{kDefault});
  EXPECT_EQ(state().settings_snapshot().hotkey, "Control+Alt+V");
  EXPECT_FALSE(state().hotkey_error.get().has_value());
  EXPECT_TRUE(event_names().empty());

  // The old shortcut still opens the popup.
  ASSERT_TRUE(fake().hotkeys.Press(kDefault));
  // Runs the UI tasks the press left queued, so the window state checked next is final.
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel));
}

// Start-up has no caller to answer, so its failure is kept in hotkey_error and shown through the
// status. A later successful set_hotkey must clear it and announce both the settings and the
// status.
TEST_F(HotkeyTest, SuccessAfterAFailedStartClearsTheError) {
  fake().hotkeys.TakenByOtherApp(kDefault);
  register_startup_hotkey(ctx());
  const std::string start_error =
      "Couldn't register Control+Alt+V. Another app may already use it — try a "
      "different combination. (HotKey already registered)";
  EXPECT_EQ(state().hotkey_error.get(), start_error);
  EXPECT_EQ(status_snapshot(state()).hotkey_error, start_error);
  EXPECT_TRUE(fake().hotkeys.registered().empty());

  // The surrounding blanks are ignored when the text is parsed, so Alt+Shift+C gets registered,
  // yet the settings and both events carry the text with its blanks.
  auto answer = set_hotkey(ctx(), " Alt+Shift+C ");
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(answer->hotkey, " Alt+Shift+C ");  // stored exactly as received
  EXPECT_EQ(fake().hotkeys.registered(), std::vector<Accelerator>{kAltShiftC});
  EXPECT_EQ(event_names(), (std::vector<std::string>{"settings-changed", "status-changed"}));
  EXPECT_EQ(last_payload("settings-changed")["hotkey"], " Alt+Shift+C ");
  // Null stands for no error here; the event list checked above proves that a status event was
  // really sent.
  EXPECT_EQ(last_payload("status-changed")["hotkeyError"], nullptr);
  EXPECT_EQ(last_payload("status-changed")["hotkey"], " Alt+Shift+C ");
}

// Where the desktop takes shortcuts from no program, the failure names the
// command to bind instead of blaming another app.
TEST_F(HotkeyTest, WithoutABinderTheErrorNamesTheCommandToBind) {
  // With this command set, a refusal is worded as a limit of the desktop. It has to be in place
  // before the registration, since the finished text is what hotkey_error keeps.
  ctx().platform.session.manual_hotkey_command = "/opt/pelta/bin/pelta --show-popup";
  fake().hotkeys.TakenByOtherApp(kDefault);
  register_startup_hotkey(ctx());
  const std::string expected =
      "Couldn't register Control+Alt+V: this desktop lets no app set a shortcut. Bind "
      "“/opt/pelta/bin/pelta --show-popup” to it in the desktop's keyboard settings.";
  EXPECT_EQ(state().hotkey_error.get(), expected);
  EXPECT_EQ(status_snapshot(state()).hotkey_error, expected);
  fake().hotkeys.TakenByOtherApp(kCtrlAltK);
  // The answer of set_hotkey follows the same wording rule as the start-up error.
  EXPECT_EQ(set_hotkey(ctx(), "Ctrl+Alt+K").message().find("Another app"), std::string::npos);
}

TEST_F(HotkeyTest, InvalidTextsLeaveTheRegistrationAlone) {
  register_startup_hotkey(ctx());
  // The count is taken after start-up, so any registration attempt in the loop would raise it. An
  // unchanged list of shortcuts alone would not rule out an attempt that was undone.
  const int calls = fake().hotkeys.register_calls();
  // "V" has a key but no modifier, "Ctrl+Nope" names an unknown key, and "Ctrl+Shift" has
  // modifiers but no key. They must be refused while parsing, before the desktop is asked.
  for (const char* text : {"V", "Ctrl+Nope", "Ctrl+Shift", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(set_hotkey(ctx(), text).ok());
  }
  EXPECT_EQ(set_hotkey(ctx(), "V").message(),
            "Shortcuts need at least one modifier (Ctrl, Alt, Shift or Win).");
  EXPECT_EQ(fake().hotkeys.register_calls(), calls);
  EXPECT_EQ(fake().hotkeys.registered(), std::vector<Accelerator>{kDefault});
  EXPECT_EQ(state().settings_snapshot().hotkey, "Control+Alt+V");
}

// set_hotkey registers the new shortcut before it saves, so a failed save means putting the old
// one back. The caller gets the save error, and no event is sent because the outcome equals the
// starting point.
TEST_F(HotkeyTest, FailedSaveRestoresThePreviousShortcut) {
  register_startup_hotkey(ctx());
  {
    // The braces release db_mutex before set_hotkey runs, which has to reach the same database to
    // save.
    std::lock_guard lock(state().db_mutex);
    ASSERT_TRUE(state().db->exec("DROP TABLE settings").ok());
  }
  auto answer = set_hotkey(ctx(), "Alt+Shift+C");
  ASSERT_FALSE(answer.ok());
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // database's own wording open.
  EXPECT_EQ(answer.message().rfind("couldn't save settings: ", 0), 0u) << answer.message();
  EXPECT_EQ(fake().hotkeys.registered(), std::vector<Accelerator>{kDefault});
  EXPECT_TRUE(event_names().empty());
}

// When the old shortcut cannot come back either, none is registered. The caller still hears of the
// save error, while hotkey_error explains the lost Control+Alt+V; only the status is announced,
// since the stored settings did not change.
TEST_F(HotkeyTest, FailedSaveAndFailedRestoreLeaveTheStatusTruthful) {
  register_startup_hotkey(ctx());
  {
    std::lock_guard lock(state().db_mutex);
    ASSERT_TRUE(state().db->exec("DROP TABLE settings").ok());
  }
  // The new shortcut registers, the save fails, and by then another program
  // has taken the old one.
  fake().hotkeys.TakenByOtherApp(kDefault);
  auto answer = set_hotkey(ctx(), "Alt+Shift+C");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.message().rfind("couldn't save settings: ", 0), 0u) << answer.message();
  EXPECT_TRUE(fake().hotkeys.registered().empty());
  const std::string error =
      "Couldn't register Control+Alt+V. Another app may already use it — try a "
      "different combination. (HotKey already registered)";
  EXPECT_EQ(state().hotkey_error.get(), error);
  EXPECT_EQ(event_names(), std::vector<std::string>{"status-changed"});
  EXPECT_EQ(last_payload("status-changed")["hotkeyError"], error);
}

// A desktop that asks the user before it binds answers after the
// registration returned: start-up and the settings window wait for nobody,
// and the answer, when it comes, is what the status says.
TEST_F(HotkeyTest, ADesktopsLaterAnswerIsWhatTheStatusSays) {
  install_hotkey_handler(ctx());
  // From here a registration returns without a verdict, and Answer delivers it later. Until then
  // the status shows no error although nothing is registered.
  fake().hotkeys.AnswerLater();
  register_startup_hotkey(ctx());
  EXPECT_FALSE(state().hotkey_error.get().has_value());
  EXPECT_TRUE(fake().hotkeys.registered().empty());

  ASSERT_TRUE(
      fake().hotkeys.Answer(MakeError("the shortcut was declined in the desktop's dialog")));
  const std::string declined =
      "Couldn't register Control+Alt+V: the shortcut was declined in the desktop's dialog.";
  EXPECT_EQ(state().hotkey_error.get(), declined);
  EXPECT_EQ(event_names(), std::vector<std::string>{"status-changed"});
  EXPECT_EQ(last_payload("status-changed")["hotkeyError"], declined);
  EXPECT_NE(log_text().find("hotkey registration failed: the shortcut was declined"),
            std::string::npos);

  // A new shortcut is saved at once; the desktop's yes clears the error.
  auto answer = set_hotkey(ctx(), "Alt+Shift+C");
  ASSERT_TRUE(answer.ok()) << answer.message();
  // The setting is stored before the desktop has answered, so saving does not depend on the user's
  // reply there.
  EXPECT_EQ(state().settings_snapshot().hotkey, "Alt+Shift+C");
  // An empty Status means success, the desktop's yes.
  ASSERT_TRUE(fake().hotkeys.Answer({}));
  EXPECT_FALSE(state().hotkey_error.get().has_value());
  EXPECT_EQ(last_payload("status-changed")["hotkeyError"], nullptr);
  EXPECT_EQ(fake().hotkeys.registered(), std::vector<Accelerator>{kAltShiftC});
  ASSERT_TRUE(fake().hotkeys.Press(kAltShiftC));
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel));

  // The desktop's no to a later change names that shortcut.
  ASSERT_TRUE(set_hotkey(ctx(), "Ctrl+Alt+K").ok());
  ASSERT_TRUE(fake().hotkeys.Answer(MakeError("the desktop did not bind the shortcut")));
  EXPECT_EQ(state().hotkey_error.get(),
            "Couldn't register Ctrl+Alt+K: the desktop did not bind the shortcut.");
}

// Goes through press, release, press: the first opens the popup, the release changes nothing, the
// second closes it. Exactly two events prove that the release did not toggle.
TEST_F(HotkeyTest, KeyDownTogglesThePopupAndKeyUpIsIgnored) {
  install_hotkey_handler(ctx());
  register_startup_hotkey(ctx());
  const platform::WindowId editor = fake().desktop.AddAppWindow(501, "/usr/bin/gedit", "notes");
  // The editor must be in front before the press, because the window in the foreground at that
  // moment becomes the popup's target.
  fake().desktop.SetForeground(editor);

  fake().hotkeys.Press(kDefault, platform::HotkeyState::kPressed);
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(last_payload("popup-shown"), true);
  fake().hotkeys.Press(kDefault, platform::HotkeyState::kReleased);
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel));

  fake().hotkeys.Press(kDefault, platform::HotkeyState::kPressed);
  fake().shell.RunUiTasks();
  EXPECT_FALSE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(event_names(), (std::vector<std::string>{"popup-shown", "popup-hidden"}));
  // popup_target is shared state, so both fields are read under its mutex. The target is still the
  // editor after the popup has closed.
  std::lock_guard lock(state().popup_target_mutex);
  EXPECT_TRUE(state().popup_target.valid);
  EXPECT_EQ(state().popup_target.window, editor);
}

// On X11 the shortcut's key grab takes the focus from the popup at the
// press: the focus loss arrives after the press hid the popup, before the
// hide took effect, and must not hide and announce it a second time.
TEST_F(HotkeyTest, APressThatClosesTheFocusedPopupAnnouncesItOnce) {
  // This handler is what hides the popup on a focus loss; without it the second, competing hide
  // could not happen and the test would prove nothing.
  install_popup_window_handler(ctx());
  install_hotkey_handler(ctx());
  register_startup_hotkey(ctx());
  fake().desktop.SetForeground(fake().desktop.AddAppWindow(501, "/usr/bin/gedit", "notes"));

  ASSERT_TRUE(fake().hotkeys.Press(kDefault));
  fake().shell.RunUiTasks();
  // Makes sure the popup really holds the focus, the condition for the key grab to take it away.
  ASSERT_EQ(fake().desktop.foreground_window(), fake().shell.window_handle(platform::kPopupLabel));
  ASSERT_TRUE(fake().hotkeys.Press(kDefault));
  fake().shell.RunUiTasks();
  EXPECT_FALSE(fake().shell.window_visible(platform::kPopupLabel));
  // The window state alone would look the same after two hides, so the hide calls and the events
  // are counted.
  EXPECT_EQ(fake().shell.window(platform::kPopupLabel).hide_count, 1);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"popup-shown", "popup-hidden"}));

  // Shown again, it hides on the next focus loss as before.
  ASSERT_TRUE(fake().hotkeys.Press(kDefault));
  fake().shell.RunUiTasks();
  // Whatever suppresses the doubled hide must not outlast it: this focus loss has to hide the
  // popup and bring the popup-hidden count from 1 to 2.
  fake().shell.SendWindowEvent(platform::kPopupLabel, platform::WindowEvent::kFocusLost);
  fake().shell.RunUiTasks();
  EXPECT_FALSE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(fake().shell.event_count("popup-hidden"), 2);
}

// A held key must act once, however often it repeats. The popup's final state cannot show that by
// itself, since extra toggles in pairs cancel out; the list of exactly two events does.
TEST_F(HotkeyTest, AHeldHotkeyOpensThePopupOnce) {
  install_hotkey_handler(ctx());
  register_startup_hotkey(ctx());
  fake().desktop.SetForeground(fake().desktop.AddAppWindow(501, "/usr/bin/gedit", "notes"));

  ASSERT_TRUE(fake().hotkeys.Hold(kDefault, 5));
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel)) << "repeats do not toggle";
  ASSERT_TRUE(fake().hotkeys.Hold(kDefault, 4));
  fake().shell.RunUiTasks();
  EXPECT_FALSE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(event_names(), (std::vector<std::string>{"popup-shown", "popup-hidden"}));
}

TEST_F(HotkeyTest, AKeyTheDesktopCannotGrabIsRefusedWithTheReason) {
  // The fake refuses what the real key table lacks; the grammar itself
  // only accepts keys the table has, so the refusal is reached through the port.
  const platform::Accelerator unassigned{platform::kModControl, platform::kVkUnassigned};
  Status refused = fake().hotkeys.register_hotkey(unassigned);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), platform::FakeHotkeys::kNoKeyText);
  EXPECT_TRUE(fake().hotkeys.register_hotkey({platform::kModControl, 0x2C}).ok()) << "PrintScreen";
}

// Only the exact text of the former default moves, and only while hotkey_migrated is false.
// "Ctrl+Shift+V" means the same keys but is spelled differently, so it stays.
TEST_F(HotkeyTest, TheFormerDefaultMovesOnceAndOtherShortcutsStay) {
  struct Case {
    const char* stored;
    bool migrated;
    const char* want;
    bool moved;
  };
  const Case cases[] = {
      {"CommandOrControl+Shift+V", false, "Control+Alt+V", true},
      {"CommandOrControl+Shift+V", true, "CommandOrControl+Shift+V", false},
      {"Ctrl+Shift+V", false, "Ctrl+Shift+V", false},
      {"Alt+Shift+C", false, "Alt+Shift+C", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    db::Settings past = state().settings_snapshot();
    past.hotkey = c.stored;
    past.hotkey_migrated = c.migrated;
    ASSERT_TRUE(save_settings(state(), past).ok());
    // Clears the notice of the previous round, which would otherwise be taken for this one's.
    state().notice.set(std::nullopt);

    migrate_default_hotkey(ctx());
    EXPECT_EQ(state().settings_snapshot().hotkey, c.want);
    // Reads the database as well as the snapshot, so a move made only in memory would fail. The
    // lock ends with the round, before the next save.
    std::lock_guard lock(state().db_mutex);
    const db::Settings stored = db::load_settings(*state().db);
    EXPECT_EQ(stored.hotkey, c.want);
    // The flag is set by a move or was set before: the first case gives false || true, the third
    // false || false, so an untouched shortcut stays unmarked.
    EXPECT_EQ(stored.hotkey_migrated, c.migrated || c.moved);
    EXPECT_EQ(state().notice.get(),
              c.moved ? std::optional<std::string>(kHotkeyMovedNotice) : std::nullopt);
  }
  EXPECT_NE(log_text().find("shortcut moved from the former default CommandOrControl+Shift+V to "
                            "Control+Alt+V\n"),
            std::string::npos);
}

// In both rounds the stored text ends up as the former default again, which migrate_default_hotkey
// would move if the flag were unset. So set_hotkey must leave it set even when no move came
// before.
TEST_F(HotkeyTest, AShortcutChosenLaterIsNeverMoved) {
  // After the move, and on a fresh install (no move, nothing stored), the
  // user picks Ctrl+Shift+V; the next starts keep it.
  for (const bool after_move : {true, false}) {
    SCOPED_TRACE(after_move);
    db::Settings past = state().settings_snapshot();
    past.hotkey = after_move ? "CommandOrControl+Shift+V" : "Control+Alt+V";
    past.hotkey_migrated = false;
    ASSERT_TRUE(save_settings(state(), past).ok());
    migrate_default_hotkey(ctx());
    register_startup_hotkey(ctx());
    EXPECT_EQ(fake().hotkeys.registered(), std::vector<Accelerator>{kDefault});

    ASSERT_TRUE(set_hotkey(ctx(), "CommandOrControl+Shift+V").ok());
    // Empties the notice the first migration may have left, so the last check sees only the second
    // one.
    state().notice.set(std::nullopt);
    migrate_default_hotkey(ctx());
    EXPECT_EQ(state().settings_snapshot().hotkey, "CommandOrControl+Shift+V");
    EXPECT_FALSE(state().notice.get().has_value());
  }
}

// The user gives Pelta's shortcut another key in the desktop's own
// settings: the stored shortcut follows, so the next start registers the
// user's key instead of writing the old one back.
TEST_F(HotkeyTest, AKeyChangedInTheDesktopBecomesTheStoredShortcut) {
  install_hotkey_handler(ctx());
  register_startup_hotkey(ctx());
  // Plants an old error to show that a key bound by the desktop clears it.
  state().hotkey_error.set("Couldn't register Control+Alt+V: the desktop did not bind it.");
  const int calls = fake().hotkeys.register_calls();

  ASSERT_TRUE(fake().hotkeys.ChangedInDesktop(kCtrlAltK));
  const db::Settings settings = state().settings_snapshot();
  // The desktop reports modifiers and a key, not text, so the stored shortcut is spelled out from
  // them with the full modifier names.
  EXPECT_EQ(settings.hotkey, "Control+Alt+K");
  EXPECT_TRUE(settings.hotkey_migrated) << "the user's choice is never moved";
  {
    std::lock_guard lock(state().db_mutex);
    EXPECT_EQ(db::load_settings(*state().db).hotkey, "Control+Alt+K");
  }
  EXPECT_FALSE(state().hotkey_error.get().has_value());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"settings-changed", "status-changed"}));
  EXPECT_EQ(last_payload("settings-changed")["hotkey"], "Control+Alt+K");
  EXPECT_EQ(last_payload("status-changed")["hotkey"], "Control+Alt+K");
  EXPECT_EQ(last_payload("status-changed")["hotkeyError"], nullptr);
  EXPECT_NE(log_text().find("shortcut changed in the desktop's settings to Control+Alt+K\n"),
            std::string::npos);
  EXPECT_EQ(fake().hotkeys.register_calls(), calls) << "the desktop binds the key already";
  ASSERT_TRUE(fake().hotkeys.Press(kCtrlAltK));
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kPopupLabel));

  // The next start registers the key chosen in the desktop.
  migrate_default_hotkey(ctx());
  register_startup_hotkey(ctx());
  EXPECT_EQ(fake().hotkeys.registered(), std::vector<Accelerator>{kCtrlAltK});
}

TEST_F(HotkeyTest, AChangeThatIsNoNewUsableKeyKeepsTheStoredShortcut) {
  install_hotkey_handler(ctx());
  db::Settings past = state().settings_snapshot();
  // The desktop's report is compared by key and not by text, so an echo of Control+Alt+V must not
  // rewrite this spelling.
  past.hotkey = "ctrl + alt + v";  // the default's key, spelled otherwise
  ASSERT_TRUE(save_settings(state(), past).ok());
  register_startup_hotkey(ctx());
  const struct {
    Accelerator accelerator;
    const char* logged;  // nullptr: nothing
  } cases[] = {
      {kDefault, nullptr},  // the stored key, echoed
      {{0, 'K'},
       "the shortcut set in the desktop's settings (K) has no modifier; the stored "
       "shortcut ctrl + alt + v stays\n"},
      {{platform::kModControl, 0x88},
       "the shortcut set in the desktop's settings has no name here; the stored shortcut ctrl + "
       "alt + v stays\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelerator.key);
    const std::string log_before = log_text();
    ASSERT_TRUE(fake().hotkeys.ChangedInDesktop(c.accelerator));
    EXPECT_EQ(state().settings_snapshot().hotkey, "ctrl + alt + v");
    // Looks only at the text logged in this round. Where a line is expected it must appear; where
    // none is, even the word "shortcut" must be missing, so both sides of the comparison are
    // false.
    EXPECT_EQ(log_text().substr(log_before.size()).find(c.logged ? c.logged : "shortcut") !=
                  std::string::npos,
              c.logged != nullptr)
        << log_text();
  }
  // The flag marks a choice by the user, and none of these reports counts as one.
  EXPECT_FALSE(state().settings_snapshot().hotkey_migrated);
  EXPECT_TRUE(event_names().empty());
}

// The settings in memory must not run ahead of the database: when the save fails, the old
// shortcut, the unset flag and the earlier error all stay, no event goes out, and the log alone
// tells of it.
TEST_F(HotkeyTest, AChangeInTheDesktopThatCannotBeSavedChangesNothing) {
  install_hotkey_handler(ctx());
  register_startup_hotkey(ctx());
  const std::string error = "Couldn't register Control+Alt+V: the desktop did not bind it.";
  state().hotkey_error.set(error);
  {
    std::lock_guard lock(state().db_mutex);
    ASSERT_TRUE(state().db->exec("DROP TABLE settings").ok());
  }
  ASSERT_TRUE(fake().hotkeys.ChangedInDesktop(kCtrlAltK));
  EXPECT_EQ(state().settings_snapshot().hotkey, "Control+Alt+V");
  EXPECT_FALSE(state().settings_snapshot().hotkey_migrated);
  EXPECT_EQ(state().hotkey_error.get(), error);
  EXPECT_TRUE(event_names().empty());
  EXPECT_NE(log_text().find("the shortcut Control+Alt+K set in the desktop's settings was not "
                            "saved: couldn't save settings: "),
            std::string::npos)
      << log_text();
}

}  // namespace
}  // namespace pelta::app
