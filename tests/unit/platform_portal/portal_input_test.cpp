// apply_portal_input on a backend's ports: which ports the portal takes
// over for each offer, what the session then says, and that the backend's
// own ports stay alive behind the portal ones.
#include "platform/gtk/portal_input.h"

#include <linux/input-event-codes.h>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/fake_keyboard.h"
#include "portal_fixture.h"

namespace pelta::platform::portal::testing {
namespace {

using PasteKeys = SessionGrants::PasteKeys;

// The fake keyboard and hotkeys are members of the fixture, so their addresses serve as
// identities: a port that still points at one of them was left alone, and any other pointer means
// the portal took that port over.
class PortalInputTest : public PortalTest {
 protected:
  // A backend's ports: its own keyboard and hotkeys, owned by `backend_`.
  BackendPorts Backend() {
    BackendPorts ports;
    ports.owner = backend_;
    ports.keyboard = &keyboard_;
    ports.hotkeys = &hotkeys_;
    ports.session.capabilities = {{"Capture", "yes"}, {"Paste keys", "no"}, {"Hotkey", "bind it"}};
    return ports;
  }
  // The first line with `label` gives the value and an absent one gives "", so expecting a
  // non-empty value also proves that the line is there.
  static std::string Capability(const BackendPorts& ports, const std::string& label) {
    for (const auto& c : ports.session.capabilities) {
      if (c.label == label) return c.value;
    }
    return "";
  }

  // Must stay declared before `keyboard_`, which is constructed from it: members are initialised
  // in the order of their declaration.
  FakeClock clock_;
  FakeKeyboard keyboard_{clock_};
  FakeHotkeys hotkeys_;
  // The number is never read. What counts is which pointer `ports.owner` holds and when the last
  // owner lets go.
  std::shared_ptr<int> backend_ = std::make_shared<int>(0);
  // Drops whatever is posted, so no expectation here may depend on posted work having run.
  PostToUi post_ = [](std::function<void()>) {};
};

TEST_F(PortalInputTest, ThePortalTakesOverWhatItOffersAndTheBackendNeeds) {
  struct Case {
    const char* name;
    std::optional<FakeDesktopPortal::Script> portal;  // none: no portal on the bus
    bool keys_needed;
    bool portal_keyboard;
    bool portal_hotkeys;
  };
  const Case cases[] = {
      {"no portal", std::nullopt, true, false, false},
      {"both offered and keys needed", FakeDesktopPortal::Script{}, true, true, true},
      {"the backend types itself", FakeDesktopPortal::Script{}, false, false, true},
      {"no global shortcuts", FakeDesktopPortal::Script{.global_shortcuts = false}, true, true,
       false},
      {"no remote desktop", FakeDesktopPortal::Script{.remote_desktop = false}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row's portal has to leave the bus first: StartPortal constructs the new one
    // before its assignment destroys the old, and both would want the same bus name.
    portal_.reset();
    if (c.portal) StartPortal(*c.portal);
    BackendPorts ports = Backend();

    apply_portal_input(ports, Options(), post_, c.keys_needed);

    EXPECT_EQ(ports.keyboard != &keyboard_, c.portal_keyboard);
    EXPECT_EQ(ports.hotkeys != &hotkeys_, c.portal_hotkeys);
    EXPECT_EQ(Capability(ports, "Paste keys"),
              c.portal_keyboard ? "with your consent (desktop portal)" : "no");
    EXPECT_EQ(Capability(ports, "Hotkey"), c.portal_hotkeys ? "set in the desktop" : "bind it");
    EXPECT_EQ(static_cast<bool>(ports.activation_token), c.portal_hotkeys);
    EXPECT_EQ(Capability(ports, "Capture"), "yes");
    // Only the "no portal" row gets here: with nothing taken over, the ports keep their owner and
    // gain no grants.
    if (!c.portal_keyboard && !c.portal_hotkeys) {
      EXPECT_EQ(ports.session.grants, nullptr);
      EXPECT_EQ(ports.owner, backend_);
      continue;
    }
    ASSERT_NE(ports.session.grants, nullptr);
    // kNotNeeded covers two rows: the backend that types itself, and the portal without remote
    // desktop, where keys are needed but there is no consent to ask for.
    EXPECT_EQ(ports.session.grants->paste_keys(),
              c.portal_keyboard ? PasteKeys::kNotAsked : PasteKeys::kNotNeeded);
    EXPECT_NE(ports.owner, backend_);
  }
}

TEST_F(PortalInputTest, PasteKeysGoToThePortalAndTheBackendLivesAsLongAsThePorts) {
  FakeDesktopPortal& portal = StartPortal();
  std::weak_ptr<int> backend = backend_;
  {
    BackendPorts ports = Backend();
    // With the fixture's reference gone, `ports.owner` is the last one, so from here on the weak
    // pointer tells whether the ports keep the backend alive.
    backend_.reset();
    apply_portal_input(ports, Options(), post_, true);
    const std::vector<KeyEvent> ctrl_v = {
        {kVkControl, false}, {kVkV, false}, {kVkV, true}, {kVkControl, true}};
    EXPECT_EQ(ports.keyboard->send_batch(ctrl_v), ctrl_v.size());
    EXPECT_EQ(portal.record().keys.size(), ctrl_v.size());
    EXPECT_TRUE(keyboard_.sent_batches().empty());
    ASSERT_TRUE(ports.hotkeys->register_hotkey({kModControl | kModAlt, 'V'}).ok());
    // The binding is answered on a thread of its own.
    EXPECT_TRUE(WaitFor([&] { return !ports.session.grants->hotkey_trigger().empty(); }));
    EXPECT_EQ(ports.session.grants->hotkey_trigger(), "Press Ctrl+Shift+V");
    EXPECT_FALSE(backend.expired());
  }
  // The block's end destroyed the ports; a reference kept anywhere else, such as in a portal
  // client's thread, would fail this.
  EXPECT_TRUE(backend.expired());
}

// A portal that answers every call AccessDenied (it cannot identify the
// program) offers both ports all the same: the grants say it refused once
// a paste or a registration met the refusal, and nothing was typed.
TEST_F(PortalInputTest, TheGrantsTellAPortalThatRefusesTheProgram) {
  FakeDesktopPortal& portal = StartPortal({.deny_caller = true});
  BackendPorts ports = Backend();
  apply_portal_input(ports, Options(), post_, true);
  ASSERT_NE(ports.session.grants, nullptr);
  // Applying the portal records no refusal by itself; both texts stay empty until a port is used.
  EXPECT_EQ(ports.session.grants->paste_keys_refusal(), "");
  EXPECT_EQ(ports.session.grants->hotkey_refusal(), "");

  const std::vector<KeyEvent> ctrl_v = {
      {kVkControl, false}, {kVkV, false}, {kVkV, true}, {kVkControl, true}};
  EXPECT_EQ(ports.keyboard->send_batch(ctrl_v), 0u);
  const Status registered = ports.hotkeys->register_hotkey({kModControl | kModAlt, 'V'});
  EXPECT_FALSE(registered.ok());

  const std::string refusal =
      "the desktop portal refuses this program (CreateSession: Portal operation not allowed: "
      "Unable to open /proc/4242/root)";
  EXPECT_EQ(ports.session.grants->paste_keys_refusal(), refusal);
  EXPECT_EQ(ports.session.grants->hotkey_refusal(), refusal);
  EXPECT_EQ(registered.message(), refusal);
  // The program's refusal is not the user's: no consent was put to the user, so the state stays
  // kNotAsked instead of turning into a refused one.
  EXPECT_EQ(ports.session.grants->paste_keys(), PasteKeys::kNotAsked);
  EXPECT_TRUE(portal.record().keys.empty());
}

}  // namespace
}  // namespace pelta::platform::portal::testing
