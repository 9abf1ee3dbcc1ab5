// Tests of paste delivery on the fake desktop and keyboard: every refusal
// of check_paste_target, the focus and modifier waits timed on the fake
// clock, the forced release, the Ctrl+V batch and the caret steps.
#include "paste/keystrokes.h"

#include <gtest/gtest.h>

#include "popup/popup.h"
#include "support/fake_core.h"

namespace pelta::paste {
namespace {

using platform::KeyEvent;
using std::chrono::milliseconds;

const std::vector<KeyEvent> kCtrlV = {{platform::kVkControl, false},
                                      {platform::kVkV, false},
                                      {platform::kVkV, true},
                                      {platform::kVkControl, true}};

// The paste's check pings the target (is_hung), a round trip the fake
// desktop counts on its clock.
constexpr std::int64_t kPing = 1;

class KeystrokesTest : public ::testing::Test {
 protected:
  platform::FakePlatform& fakes() { return core_.fakes(); }
  // The target as the paste's check hands it on.
  PasteWindow Target() {
    return std::get<PasteWindow>(check_paste_target(core_.ctx(), true, target_));
  }
  std::variant<std::optional<std::string>, PasteFailure> Send() {
    return send_paste_keystrokes(core_.ctx(), Target());
  }
  std::string Reason(const std::variant<std::optional<std::string>, PasteFailure>& result) {
    auto* failure = std::get_if<PasteFailure>(&result);
    return failure ? failure->reason : "";
  }

  testing::FakeCore core_;
  platform::WindowId target_ = core_.OpenApp(100, "C:\\Windows\\NotePad.EXE", "Untitled");
};

TEST_F(KeystrokesTest, CheckRefusesInOrder) {
  auto& desktop = fakes().desktop;
  const auto hung = desktop.AddAppWindow(101, "/usr/bin/slow.exe", "slow");
  desktop.SetHung(hung);
  platform::FakeWindowSpec orphan_spec;  // process id 0
  const auto orphan = desktop.AddWindow(orphan_spec);
  const auto admin = desktop.AddAppWindow(102, "C:\\Windows\\regedit.exe", "reg");
  desktop.AddProcess(102, "C:\\Windows\\regedit.exe", platform::kIntegrityHigh);
  const auto sealed = desktop.AddAppWindow(103, "/usr/bin/sealed", "s");
  desktop.AddProcess(103, "/usr/bin/sealed", std::nullopt);
  const auto low = desktop.AddAppWindow(104, "/usr/bin/sandboxed", "s");
  desktop.AddProcess(104, "/usr/bin/sandboxed", platform::kIntegrityLow);

  struct Case {
    bool valid;
    platform::WindowId window;
    const char* reason;  // nullptr = passes
    std::optional<std::string> app;
  };
  const Case cases[] = {
      {false, target_, kNoTargetReason, std::nullopt},
      {true, 0xDEAD, kTargetClosedReason, std::nullopt},
      {true, hung, kTargetHungReason, "slow"},
      {true, orphan, kCannotConfirmReason, std::nullopt},
      {true, admin, kElevatedReason, "regedit"},
      {true, sealed, kCannotConfirmReason, "sealed"},
      {true, low, nullptr, std::nullopt},
      {true, target_, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = check_paste_target(core_.ctx(), c.valid, c.window);
    if (c.reason == nullptr) {
      EXPECT_EQ(std::get<PasteWindow>(result).window, c.window);
    } else {
      ASSERT_TRUE(std::holds_alternative<PasteFailure>(result)) << c.reason;
      EXPECT_EQ(std::get<PasteFailure>(result), (PasteFailure{c.reason, c.app}));
    }
  }

  desktop.SetOwnIntegrity(std::nullopt);
  EXPECT_EQ(std::get<PasteFailure>(check_paste_target(core_.ctx(), true, target_)).reason,
            kCannotConfirmReason);
  desktop.SetOwnIntegrity(platform::kIntegrityHigh);
  EXPECT_TRUE(std::holds_alternative<PasteWindow>(check_paste_target(core_.ctx(), true, admin)))
      << "an elevated program may type into an elevated target";
}

TEST_F(KeystrokesTest, WithoutWindowIdentityAnUnknownProcessIsNoRefusal) {
  auto& desktop = fakes().desktop;
  platform::FakeWindowSpec orphan_spec;  // process id 0, as every Wayland window without IPC
  const auto orphan = desktop.AddWindow(orphan_spec);
  const auto hung = desktop.AddWindow(orphan_spec);
  desktop.SetHung(hung);
  core_.ctx().platform.session.window_identity = false;
  EXPECT_EQ(std::get<PasteWindow>(check_paste_target(core_.ctx(), true, orphan)).window, orphan);
  // The other refusals stand.
  EXPECT_EQ(std::get<PasteFailure>(check_paste_target(core_.ctx(), true, hung)).reason,
            kTargetHungReason);
  EXPECT_EQ(std::get<PasteFailure>(check_paste_target(core_.ctx(), true, 0xDEAD)).reason,
            kTargetClosedReason);
  // A window whose process is known is still held to its level.
  const auto admin = desktop.AddAppWindow(102, "/usr/sbin/admin-tool", "admin");
  desktop.AddProcess(102, "/usr/sbin/admin-tool", platform::kIntegrityHigh);
  EXPECT_EQ(std::get<PasteFailure>(check_paste_target(core_.ctx(), true, admin)).reason,
            kElevatedReason);
}

TEST_F(KeystrokesTest, PastesWithOneFourEventBatchAfterTheSettle) {
  app::show_popup(core_.ctx(), true);
  fakes().shell.RunUiTasks();
  ASSERT_TRUE(fakes().shell.window_visible(platform::kPopupLabel));
  const auto start = fakes().clock.elapsed_ms();
  auto result = Send();
  fakes().shell.RunUiTasks();
  ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(result)) << Reason(result);
  EXPECT_EQ(std::get<std::optional<std::string>>(result), "notepad");
  EXPECT_EQ(fakes().keyboard.sent_batches(), std::vector<std::vector<KeyEvent>>{kCtrlV});
  EXPECT_EQ(fakes().clock.elapsed_ms() - start, kPing + 40);
  EXPECT_FALSE(fakes().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(fakes().desktop.foreground_requests().back(), target_);
}

TEST_F(KeystrokesTest, WaitsForTheHotkeyModifiersToBeReleased) {
  fakes().keyboard.Press(platform::kVkLControl);
  fakes().keyboard.Press(platform::kVkLShift);
  fakes().keyboard.ReleaseAfter(platform::kVkLControl, milliseconds(150));
  fakes().keyboard.ReleaseAfter(platform::kVkLShift, milliseconds(250));
  const auto start = fakes().clock.elapsed_ms();
  ASSERT_EQ(Reason(Send()), "");
  EXPECT_EQ(fakes().keyboard.sent_batches(), std::vector<std::vector<KeyEvent>>{kCtrlV})
      << "no release batch when the keys come up in time";
  EXPECT_EQ(fakes().clock.elapsed_ms() - start, kPing + 250);
}

TEST_F(KeystrokesTest, ForcesTheReleaseOfModifiersStillHeld) {
  fakes().keyboard.Press(platform::kVkRMenu);
  fakes().keyboard.Press(platform::kVkLControl);
  fakes().keyboard.Press(platform::kVkLShift);
  const auto start = fakes().clock.elapsed_ms();
  ASSERT_EQ(Reason(Send()), "");
  const std::vector<KeyEvent> release = {{platform::kVkUnassigned, false},
                                         {platform::kVkUnassigned, true},
                                         {platform::kVkLShift, true},
                                         {platform::kVkLControl, true},
                                         {platform::kVkRMenu, true}};
  EXPECT_EQ(fakes().keyboard.sent_batches(), (std::vector<std::vector<KeyEvent>>{release, kCtrlV}));
  // 40 ms settle, then polls every 10 ms until strictly past 400 ms.
  EXPECT_EQ(fakes().clock.elapsed_ms() - start, kPing + 40 + 410);
}

// A keyboard that cannot tell held keys (Wayland, a portal) gives the
// modifiers the whole wait and forces no release, whatever is held; one
// that can waits only until they are up; one that types nothing (copied
// only) waits for none.
TEST_F(KeystrokesTest, WhereHeldKeysCannotBeToldTheModifiersGetTheWholeWait) {
  struct Case {
    bool can_tell;
    bool alt_held_for_ever;
    bool types_keys;
    std::int64_t waited_ms;  // after the 40 ms focus settle
    std::size_t batches;
  };
  const Case cases[] = {
      {true, false, true, 150, 1},   // Ctrl comes up after 150 ms
      {true, true, true, 410, 2},    // Alt never does: forced release, then Ctrl+V
      {false, false, true, 400, 1},  // nothing seen: the fixed wait
      {false, true, true, 400, 1},   // still nothing forced
      {false, true, false, 0, 1},    // no key of ours to meet them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.can_tell << c.alt_held_for_ever << c.types_keys);
    auto& keyboard = fakes().keyboard;
    keyboard.ClearSentBatches();
    keyboard.SetCanTellHeldKeys(c.can_tell);
    keyboard.SetTypesKeys(c.types_keys);
    keyboard.Press(platform::kVkLControl);
    keyboard.ReleaseAfter(platform::kVkLControl, milliseconds(40 + 150));
    if (c.alt_held_for_ever) keyboard.Press(platform::kVkLMenu);
    const auto start = fakes().clock.elapsed_ms();
    ASSERT_EQ(Reason(Send()), "");
    EXPECT_EQ(fakes().clock.elapsed_ms() - start, kPing + 40 + c.waited_ms);
    const auto batches = keyboard.sent_batches();
    ASSERT_EQ(batches.size(), c.batches);
    EXPECT_EQ(batches.back(), kCtrlV);
    keyboard.Release(platform::kVkLMenu);
  }
}

TEST_F(KeystrokesTest, FocusFailures) {
  fakes().desktop.SetForeground(platform::kNoWindow);
  fakes().desktop.SetForegroundDelay(milliseconds(300));
  EXPECT_EQ(Reason(Send()), "") << "a slow switch within 500 ms is fine";

  fakes().keyboard.ClearSentBatches();
  fakes().desktop.SetForeground(platform::kNoWindow);
  fakes().desktop.RefuseForeground(true);
  const auto start = fakes().clock.elapsed_ms();
  auto never = Send();
  EXPECT_EQ(std::get<PasteFailure>(never), (PasteFailure{kFocusFailedReason, "notepad"}));
  EXPECT_EQ(fakes().clock.elapsed_ms() - start, kPing + 510);
  EXPECT_TRUE(fakes().keyboard.sent_batches().empty());

  fakes().desktop.RefuseForeground(false);
  const auto other = fakes().desktop.AddAppWindow(105, "/usr/bin/chat", "ping");
  fakes().desktop.SetForeground(target_);
  fakes().desktop.ScheduleForeground(other, milliseconds(20));
  EXPECT_EQ(Reason(Send()), kFocusStolenReason);
  EXPECT_TRUE(fakes().keyboard.sent_batches().empty());
}

TEST_F(KeystrokesTest, ARejectedBatchIsFollowedByOneCtrlKeyUp) {
  fakes().keyboard.LimitAcceptedEvents(2);
  EXPECT_EQ(Reason(Send()), kKeysRejectedReason);
  const std::vector<KeyEvent> ctrl_up = {{platform::kVkControl, true}};
  EXPECT_EQ(fakes().keyboard.sent_batches(), (std::vector<std::vector<KeyEvent>>{kCtrlV, ctrl_up}));
}

TEST_F(KeystrokesTest, ARefusalTheDesktopExplainsGivesItsReason) {
  fakes().keyboard.LimitAcceptedEvents(0);
  fakes().keyboard.SetRefusalReason("Paste keys aren't allowed on this desktop.");
  EXPECT_EQ(Reason(Send()), "Paste keys aren't allowed on this desktop.");
}

TEST_F(KeystrokesTest, CtrlShiftVForTerminalsAndBothModifiersUpAfterARefusal) {
  using platform::kVkControl;
  using platform::kVkShift;
  using platform::kVkV;
  const std::vector<KeyEvent> ctrl_shift_v = {{kVkControl, false}, {kVkShift, false},
                                              {kVkV, false},       {kVkV, true},
                                              {kVkShift, true},    {kVkControl, true}};
  ASSERT_EQ(Reason(send_paste_keystrokes(core_.ctx(), Target(), PasteKey::kCtrlShiftV)), "");
  EXPECT_EQ(fakes().keyboard.sent_batches(), std::vector<std::vector<KeyEvent>>{ctrl_shift_v});

  fakes().keyboard.ClearSentBatches();
  fakes().keyboard.LimitAcceptedEvents(3);
  EXPECT_EQ(Reason(send_paste_keystrokes(core_.ctx(), Target(), PasteKey::kCtrlShiftV)),
            kKeysRejectedReason);
  const std::vector<KeyEvent> ups = {{kVkShift, true}, {kVkControl, true}};
  EXPECT_EQ(fakes().keyboard.sent_batches(),
            (std::vector<std::vector<KeyEvent>>{ctrl_shift_v, ups}));
}

// The caret steps of a snippet: a GTK-like field reads the pasted text only
// after the Ctrl+V batch, so steps sent at once would act on the old text.
class CaretPlacementTest : public KeystrokesTest {
 protected:
  void Write(std::string_view text) {
    auto& clipboard = fakes().clipboard;
    ASSERT_TRUE(clipboard.open(platform::FakeListenerHost::kListenerWindow));
    ASSERT_TRUE(clipboard.empty().ok());
    const auto bytes = platform::FakeUtf16Text(text);
    ASSERT_TRUE(clipboard.set_data(platform::kFormatUnicodeText, bytes).ok());
    clipboard.close();
  }
};

TEST_F(CaretPlacementTest, StepsWaitUntilTheTargetHasFetchedThePaste) {
  fakes().keyboard.AttachTextField(fakes().clipboard);
  Write("ab cdefg");
  ASSERT_EQ(Reason(send_paste_keystrokes(core_.ctx(), Target(), PasteKey::kCtrlV, 5)), "");
  EXPECT_EQ(fakes().keyboard.field_text(), "ab cdefg");
  EXPECT_EQ(fakes().keyboard.field_caret(), 3u) << "the caret stands at the marker";
  EXPECT_EQ(fakes().keyboard.sent_batches().size(), 2u);
}

// A Wayland program reads the pasted text through a pipe beside its key
// events, so it may still be inserting it after the fetch: the steps wait
// the clipboard's settle time too, or they act on the text as it was.
TEST_F(CaretPlacementTest, StepsWaitForAReaderThatInsertsAfterItsFetch) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds settle;
    std::size_t caret;  // where the steps leave it
  };
  const Case cases[] = {
      {milliseconds(0), 8u},               // the steps overtook the text
      {platform::kPipedReaderSettle, 3u},  // at the marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settle.count());
    fakes().keyboard.AttachTextField(fakes().clipboard, platform::FakeKeyboard::FieldKind::kEditor,
                                     milliseconds(100));
    fakes().clipboard.SetFetchSettle(c.settle);
    Write("ab cdefg");
    ASSERT_EQ(Reason(send_paste_keystrokes(core_.ctx(), Target(), PasteKey::kCtrlV, 5)), "");
    fakes().clock.Advance(milliseconds(200));  // the field's text is in by now either way
    EXPECT_EQ(fakes().keyboard.field_text(), "ab cdefg");
    EXPECT_EQ(fakes().keyboard.field_caret(), c.caret);
  }
}

TEST_F(CaretPlacementTest, StepsFollowAfterTheBoundWhenTheTargetNeverFetches) {
  Write("ab cdefg");
  const auto start = fakes().clock.elapsed_ms();
  ASSERT_EQ(Reason(send_paste_keystrokes(core_.ctx(), Target(), PasteKey::kCtrlV, 5)), "");
  EXPECT_EQ(fakes().clock.elapsed_ms() - start, kPing + 40 + 500);
  const auto batches = fakes().keyboard.sent_batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].size(), 10u);

  // A fetch by another program before the keys went out does not count.
  fakes().keyboard.ClearSentBatches();
  (void)fakes().clipboard.FetchText();
  const auto again = fakes().clock.elapsed_ms();
  ASSERT_EQ(Reason(send_paste_keystrokes(core_.ctx(), Target(), PasteKey::kCtrlV, 5)), "");
  EXPECT_EQ(fakes().clock.elapsed_ms() - again, kPing + 40 + 500);
}

TEST_F(KeystrokesTest, CaretStepsAreOneBatchUpTo2000) {
  auto& keyboard = fakes().keyboard;
  EXPECT_TRUE(move_caret_left(keyboard, 2000));
  ASSERT_EQ(keyboard.sent_batches().size(), 1u);
  const auto batch = keyboard.sent_batches()[0];
  EXPECT_EQ(batch.size(), 4000u);
  EXPECT_EQ(batch[0], (KeyEvent{platform::kVkLeft, false}));
  EXPECT_EQ(batch[1], (KeyEvent{platform::kVkLeft, true}));

  keyboard.ClearSentBatches();
  EXPECT_FALSE(move_caret_left(keyboard, 2001));
  EXPECT_FALSE(move_caret_left(keyboard, 0));
  EXPECT_TRUE(keyboard.sent_batches().empty());

  keyboard.LimitAcceptedEvents(5);
  EXPECT_FALSE(move_caret_left(keyboard, 3));
}

}  // namespace
}  // namespace pelta::paste
