// The core's paste delivery over the RemoteDesktop keyboard: with consent
// the Ctrl+V batch reaches the portal, a snippet's caret steps in the same
// session; refused, cancelled or no portal,
// the paste ends copied-only with the keys-rejected reason, nothing is
// typed and the user is asked once, not again for the key-up that follows.
#include <linux/input-event-codes.h>

#include "paste/keystrokes.h"
#include "portal_fixture.h"
#include "support/fake_core.h"

namespace pelta::platform::portal::testing {
namespace {

using Answer = FakeDesktopPortal::Answer;
using Key = FakeDesktopPortal::Key;

class PortalPasteTest : public PortalTest {
 protected:
  // The core delivering a paste with the fake desktop and `keyboard`, then
  // `caret_steps` Left presses for a snippet's cursor.
  std::variant<std::optional<std::string>, paste::PasteFailure> Paste(
      Keyboard& keyboard, std::uint64_t caret_steps = 0) {
    FakePlatform& f = core_.fakes();
    Platform platform{f.clock,   f.clipboard, f.listener_host, f.desktop, keyboard,
                      f.hotkeys, f.tray,      f.autostart,     f.shell,   f.http};
    app::AppContext ctx{core_.state(), platform};
    const WindowId window = core_.OpenApp(100, "/usr/bin/gedit", "Untitled");
    const auto target = std::get<paste::PasteWindow>(paste::check_paste_target(ctx, true, window));
    return paste::send_paste_keystrokes(ctx, target, paste::PasteKey::kCtrlV, caret_steps);
  }

  pelta::testing::FakeCore core_;
};

TEST_F(PortalPasteTest, ConsentGivenPastesWithCtrlV) {
  FakeDesktopPortal& portal = StartPortal();
  auto keyboard = CreateRemoteDesktopKeyboard(Options());
  ASSERT_TRUE(keyboard.ok());
  const auto sent = Paste(**keyboard);
  EXPECT_FALSE(std::holds_alternative<paste::PasteFailure>(sent));
  EXPECT_EQ(portal.record().keys,
            (std::vector<Key>{
                {KEY_LEFTCTRL, true}, {KEY_V, true}, {KEY_V, false}, {KEY_LEFTCTRL, false}}));
}

TEST_F(PortalPasteTest, ASnippetsCaretStepsGoOutInThePastesSession) {
  FakeDesktopPortal& portal = StartPortal();
  std::unique_ptr<PortalKeyboard> keyboard = LingeringKeyboard();
  ASSERT_TRUE(keyboard);

  const auto sent = Paste(*keyboard, 2);

  EXPECT_FALSE(std::holds_alternative<paste::PasteFailure>(sent));
  const auto record = portal.record();
  EXPECT_EQ(record.sessions_created.size(), 1u);
  EXPECT_EQ(std::count(record.calls.begin(), record.calls.end(), "RemoteDesktop.Start"), 1);
  EXPECT_EQ(record.keys, (std::vector<Key>{{KEY_LEFTCTRL, true},
                                           {KEY_V, true},
                                           {KEY_V, false},
                                           {KEY_LEFTCTRL, false},
                                           {KEY_LEFT, true},
                                           {KEY_LEFT, false},
                                           {KEY_LEFT, true},
                                           {KEY_LEFT, false}}));
}

TEST_F(PortalPasteTest, WithoutConsentThePasteIsCopiedOnly) {
  const std::optional<Answer> answers[] = {Answer::kRefuse, Answer::kCancel, std::nullopt};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer ? static_cast<int>(*answer) : -1);
    portal_.reset();
    if (answer) StartPortal({.start = *answer});
    auto keyboard = CreateRemoteDesktopKeyboard(Options());
    ASSERT_TRUE(keyboard.ok());

    const auto sent = Paste(**keyboard);

    const auto* failure = std::get_if<paste::PasteFailure>(&sent);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->reason,
              "Paste keys aren't allowed on this desktop (Settings, This desktop: Ask again).");
    if (portal_) {
      const auto record = portal_->record();
      EXPECT_TRUE(record.keys.empty());
      EXPECT_EQ(std::count(record.calls.begin(), record.calls.end(), "RemoteDesktop.Start"), 1);
      EXPECT_EQ(record.sessions_closed, record.sessions_created);
    }
  }
}

// A portal that refuses the program itself (AccessDenied: it could not
// identify it) is named in the copied-only reason: asking the user again
// would change nothing.
TEST_F(PortalPasteTest, APortalThatRefusesTheProgramIsTheCopiedOnlyReason) {
  StartPortal({.deny_caller = true});
  auto keyboard = CreateRemoteDesktopKeyboard(Options());
  ASSERT_TRUE(keyboard.ok());

  const auto sent = Paste(**keyboard);

  const auto* failure = std::get_if<paste::PasteFailure>(&sent);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->reason,
            "The desktop refuses Pelta the paste keys: the desktop portal refuses this program "
            "(CreateSession: Portal operation not allowed: Unable to open /proc/4242/root).");
  EXPECT_TRUE(portal_->record().keys.empty());
}

}  // namespace
}  // namespace pelta::platform::portal::testing
