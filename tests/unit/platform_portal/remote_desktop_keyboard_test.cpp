// Paste keys through the RemoteDesktop portal against the stand-in portal:
// what reaches the portal for each answer of the user, the restore token's
// round trip through the data folder, and the session a paste opens: kept
// for the batch that follows within its linger, closed after it, when the
// keyboard goes or when the user is asked again, and never reused once the
// desktop ended it.
#include <linux/input-event-codes.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/portal/restore_token.h"
#include "portal_fixture.h"

namespace pelta::platform::portal::testing {
namespace {

using Answer = FakeDesktopPortal::Answer;
using Key = FakeDesktopPortal::Key;

const std::vector<KeyEvent> kCtrlV = {
    {kVkControl, false}, {kVkV, false}, {kVkV, true}, {kVkControl, true}};
// A snippet's caret steps after its paste.
const std::vector<KeyEvent> kTwoLefts = {
    {kVkLeft, false}, {kVkLeft, true}, {kVkLeft, false}, {kVkLeft, true}};
const std::vector<Key> kCtrlVKeys = {
    {KEY_LEFTCTRL, true}, {KEY_V, true}, {KEY_V, false}, {KEY_LEFTCTRL, false}};
const std::vector<Key> kTwoLeftsKeys = {
    {KEY_LEFT, true}, {KEY_LEFT, false}, {KEY_LEFT, true}, {KEY_LEFT, false}};

std::vector<Key> Concat(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool AllClosed(const FakeDesktopPortal::Record& r) {
  return !r.sessions_created.empty() && r.sessions_closed == r.sessions_created;
}

std::filesystem::path TokenFile(const std::filesystem::path& folder) {
  return folder / kRestoreTokenFileName;
}

using RemoteDesktopKeyboardTest = PortalTest;

TEST_F(RemoteDesktopKeyboardTest, ConsentGivenTypesTheKeysInOrderAndKeepsTheToken) {
  FakeDesktopPortal& portal = StartPortal();
  auto keyboard = CreateRemoteDesktopKeyboard(Options());
  ASSERT_TRUE(keyboard.ok()) << keyboard.message();
  EXPECT_EQ((*keyboard)->consent(), PasteConsent::kNotAsked);

  EXPECT_EQ((*keyboard)->send_batch(kCtrlV), kCtrlV.size());

  const auto record = portal.record();
  EXPECT_EQ(record.keys,
            (std::vector<Key>{
                {KEY_LEFTCTRL, true}, {KEY_V, true}, {KEY_V, false}, {KEY_LEFTCTRL, false}}));
  EXPECT_EQ(record.device_types, std::vector<std::uint32_t>{1});  // keyboard only
  EXPECT_EQ(record.persist_modes, std::vector<std::uint32_t>{2});
  EXPECT_EQ(record.restore_tokens, std::vector<std::string>{""});
  EXPECT_EQ(record.sessions_created.size(), 1u);
  EXPECT_EQ((*keyboard)->consent(), PasteConsent::kAllowed);
  EXPECT_FALSE((*keyboard)->is_key_held(kVkControl));
  // The session ends with its linger, with nothing more from this thread.
  EXPECT_TRUE(WaitForRecord(AllClosed));

  EXPECT_EQ(pelta::testing::read_file(TokenFile(data_.path())), "token-1");
  struct stat st {};
  ASSERT_EQ(::stat(TokenFile(data_.path()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RemoteDesktopKeyboardTest, TheTokenIsSentBackAndReplacedEachPasteAndAfterARestart) {
  FakeDesktopPortal& portal = StartPortal();
  {
    auto keyboard = CreateRemoteDesktopKeyboard(Options());
    ASSERT_TRUE(keyboard.ok());
    ASSERT_EQ((*keyboard)->send_batch(kCtrlV), kCtrlV.size());
    // A paste after the session's linger opens a session of its own.
    ASSERT_TRUE(WaitForRecord(AllClosed));
    ASSERT_EQ((*keyboard)->send_batch(kCtrlV), kCtrlV.size());
  }
  auto restarted = CreateRemoteDesktopKeyboard(Options());
  ASSERT_TRUE(restarted.ok());
  EXPECT_EQ((*restarted)->consent(), PasteConsent::kAllowed);
  ASSERT_EQ((*restarted)->send_batch(kCtrlV), kCtrlV.size());
  ASSERT_TRUE(WaitForRecord([](const FakeDesktopPortal::Record& r) {
    return r.sessions_created.size() == 3 && AllClosed(r);
  }));

  const auto record = portal.record();
  EXPECT_EQ(record.restore_tokens, (std::vector<std::string>{"", "token-1", "token-2"}));
  EXPECT_EQ(pelta::testing::read_file(TokenFile(data_.path())), "token-3");
  // One session per paste, each closed after its linger.
  EXPECT_EQ(record.sessions_created.size(), 3u);
  EXPECT_EQ(record.sessions_closed, record.sessions_created);
  EXPECT_EQ(record.keys.size(), 3 * kCtrlV.size());
}

TEST_F(RemoteDesktopKeyboardTest, NoConsentTypesNothingAndLeavesNoToken) {
  struct Case {
    const char* name;
    Answer answer;
    PasteConsent after;
  };
  const Case cases[] = {
      {"refused", Answer::kRefuse, PasteConsent::kRefused},
      {"cancelled", Answer::kCancel, PasteConsent::kRefused},
      // A dialog nobody answers is withdrawn at the deadline; the earlier
      // consent is not taken back by that.
      {"no answer", Answer::kNoAnswer, PasteConsent::kAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    portal_.reset();
    // A token from an earlier consent is used up by the refused session.
    pelta::testing::write_file(TokenFile(data_.path()), "old-token");
    FakeDesktopPortal& portal = StartPortal({.start = c.answer});
    auto keyboard = CreateRemoteDesktopKeyboard(Options());
    ASSERT_TRUE(keyboard.ok());

    EXPECT_EQ((*keyboard)->send_batch(kCtrlV), 0u);

    const auto record = portal.record();
    EXPECT_TRUE(record.keys.empty());
    EXPECT_EQ(record.restore_tokens, std::vector<std::string>{"old-token"});
    EXPECT_EQ(record.sessions_closed, record.sessions_created);
    EXPECT_EQ((*keyboard)->consent(), c.after);
    EXPECT_EQ(std::filesystem::exists(TokenFile(data_.path())), c.answer == Answer::kNoAnswer);
  }
}

TEST_F(RemoteDesktopKeyboardTest, WithoutAPortalNothingIsTypedAndTheProbeSaysSo) {
  // No portal on the bus at all, then one without RemoteDesktop.
  EXPECT_FALSE(probe_portals(Options()).remote_desktop_keyboard);
  auto keyboard = CreateRemoteDesktopKeyboard(Options());
  ASSERT_TRUE(keyboard.ok());
  EXPECT_EQ((*keyboard)->send_batch(kCtrlV), 0u);

  StartPortal({.remote_desktop = false, .global_shortcuts = false});
  const PortalOffer offer = probe_portals(Options());
  EXPECT_FALSE(offer.remote_desktop_keyboard);
  EXPECT_FALSE(offer.global_shortcuts);
  EXPECT_EQ((*keyboard)->send_batch(kCtrlV), 0u);

  portal_.reset();
  StartPortal();
  const PortalOffer full = probe_portals(Options());
  EXPECT_TRUE(full.remote_desktop_keyboard);
  EXPECT_TRUE(full.global_shortcuts);
}

TEST_F(RemoteDesktopKeyboardTest, AskAgainForgetsTheTokenAndAsksAtOnce) {
  FakeDesktopPortal& portal = StartPortal();
  pelta::testing::write_file(TokenFile(data_.path()), "old-token");
  auto keyboard = CreateRemoteDesktopKeyboard(Options());
  ASSERT_TRUE(keyboard.ok());

  EXPECT_EQ((*keyboard)->ask_again(), PasteConsent::kAllowed);

  auto record = portal.record();
  EXPECT_EQ(record.restore_tokens, std::vector<std::string>{""});
  EXPECT_TRUE(record.keys.empty());
  EXPECT_EQ(record.sessions_closed, record.sessions_created);
  EXPECT_EQ(pelta::testing::read_file(TokenFile(data_.path())), "token-1");

  portal.set_script({.start = Answer::kRefuse});
  EXPECT_EQ((*keyboard)->ask_again(), PasteConsent::kRefused);
  EXPECT_FALSE(std::filesystem::exists(TokenFile(data_.path())));
}

TEST_F(RemoteDesktopKeyboardTest, APasteAndItsCaretStepsShareOneSessionClosedWhenTheKeyboardGoes) {
  FakeDesktopPortal& portal = StartPortal();
  std::unique_ptr<PortalKeyboard> keyboard = LingeringKeyboard();
  ASSERT_TRUE(keyboard);

  EXPECT_EQ(keyboard->send_batch(kCtrlV), kCtrlV.size());
  EXPECT_EQ(keyboard->send_batch(kTwoLefts), kTwoLefts.size());

  const auto record = portal.record();
  EXPECT_EQ(record.sessions_created.size(), 1u);
  EXPECT_EQ(std::count(record.calls.begin(), record.calls.end(), "RemoteDesktop.Start"), 1);
  EXPECT_TRUE(record.sessions_closed.empty());
  EXPECT_EQ(record.keys, Concat(kCtrlVKeys, kTwoLeftsKeys));

  // Going, the keyboard closes the session without waiting out the linger
  // (the bound is half the linger, far beyond any real close).
  const auto before = std::chrono::steady_clock::now();
  keyboard.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, kLongLinger / 2);
  EXPECT_EQ(portal.record().sessions_closed, record.sessions_created);
}

TEST_F(RemoteDesktopKeyboardTest, ABatchReleasesWhatItPressedThoughItsSessionStaysOpen) {
  FakeDesktopPortal& portal = StartPortal();
  std::unique_ptr<PortalKeyboard> keyboard = LingeringKeyboard();
  ASSERT_TRUE(keyboard);

  EXPECT_EQ(keyboard->send_batch(std::vector<KeyEvent>{{kVkShift, false}}), 1u);

  EXPECT_EQ(portal.record().keys,
            (std::vector<Key>{{KEY_LEFTSHIFT, true}, {KEY_LEFTSHIFT, false}}));
}

TEST_F(RemoteDesktopKeyboardTest, ASessionTheDesktopEndedIsNotReusedAndTheNextBatchGoesThrough) {
  struct Case {
    const char* name;
    bool signal;  // the portal sends Session.Closed; else only its keys fail
  };
  const Case cases[] = {{"closed with the signal", true}, {"keys refused", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    portal_.reset();
    FakeDesktopPortal& portal = StartPortal();
    std::unique_ptr<PortalKeyboard> keyboard = LingeringKeyboard();
    ASSERT_TRUE(keyboard);
    ASSERT_EQ(keyboard->send_batch(kCtrlV), kCtrlV.size());
    const std::string ended = portal.record().sessions_created.at(0);

    portal.end_session(ended, c.signal);
    EXPECT_EQ(keyboard->send_batch(kTwoLefts), kTwoLefts.size());
    // The new session is the one kept.
    EXPECT_EQ(keyboard->send_batch(kTwoLefts), kTwoLefts.size());

    auto record = portal.record();
    ASSERT_EQ(record.sessions_created.size(), 2u);
    EXPECT_EQ(record.keys, Concat(Concat(kCtrlVKeys, kTwoLeftsKeys), kTwoLeftsKeys));
    keyboard.reset();
    // The ended session is not closed again (the portal would refuse).
    EXPECT_EQ(portal.record().sessions_closed,
              std::vector<std::string>{record.sessions_created.at(1)});
  }
}

TEST_F(RemoteDesktopKeyboardTest, AKeyRefusedMidBatchEndsTheSessionAndNoKeyIsTypedTwice) {
  // The desktop ends the session at the batch's third key: a batch cut
  // short is not sent again (its first keys went through), and the next
  // batch has a session of its own.
  FakeDesktopPortal& portal = StartPortal({.keys_per_session = 6});
  std::unique_ptr<PortalKeyboard> keyboard = LingeringKeyboard();
  ASSERT_TRUE(keyboard);
  ASSERT_EQ(keyboard->send_batch(kCtrlV), kCtrlV.size());

  EXPECT_EQ(keyboard->send_batch(kTwoLefts), 2u);
  EXPECT_EQ(keyboard->send_batch(kTwoLefts), kTwoLefts.size());

  const auto record = portal.record();
  EXPECT_EQ(record.sessions_created.size(), 2u);
  EXPECT_EQ(record.keys,
            Concat(Concat(kCtrlVKeys, {{KEY_LEFT, true}, {KEY_LEFT, false}}), kTwoLeftsKeys));
}

TEST_F(RemoteDesktopKeyboardTest, AskAgainClosesTheLingeringSessionBeforeAsking) {
  FakeDesktopPortal& portal = StartPortal();
  std::unique_ptr<PortalKeyboard> keyboard = LingeringKeyboard();
  ASSERT_TRUE(keyboard);
  ASSERT_EQ(keyboard->send_batch(kCtrlV), kCtrlV.size());

  EXPECT_EQ(keyboard->ask_again(), PasteConsent::kAllowed);

  auto record = portal.record();
  ASSERT_EQ(record.sessions_created.size(), 2u);
  EXPECT_EQ(record.sessions_closed, record.sessions_created);
  const auto close = std::find(record.calls.begin(), record.calls.end(), "Session.Close");
  const auto ask =
      std::find(record.calls.rbegin(), record.calls.rend(), "RemoteDesktop.CreateSession");
  EXPECT_LT(close - record.calls.begin(), record.calls.rend() - ask - 1);
  EXPECT_EQ(record.restore_tokens, (std::vector<std::string>{"", ""}));

  // The next paste opens a session with the new consent's token.
  ASSERT_EQ(keyboard->send_batch(kCtrlV), kCtrlV.size());
  record = portal.record();
  EXPECT_EQ(record.sessions_created.size(), 3u);
  EXPECT_EQ(record.restore_tokens.back(), "token-2");
}

TEST_F(RemoteDesktopKeyboardTest, KeysWithoutAnEvdevCodeSendNothing) {
  FakeDesktopPortal& portal = StartPortal();
  auto keyboard = CreateRemoteDesktopKeyboard(Options());
  ASSERT_TRUE(keyboard.ok());
  const std::vector<KeyEvent> unassigned = {{kVkUnassigned, false}, {kVkUnassigned, true}};
  EXPECT_EQ((*keyboard)->send_batch(unassigned), 0u);
  EXPECT_TRUE(portal.record().sessions_created.empty());
}

}  // namespace
}  // namespace pelta::platform::portal::testing
