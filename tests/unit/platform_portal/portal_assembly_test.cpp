// The session's assembly where the desktop portals serve: which ports the
// portal takes for each offer (probed on a stand-in portal), what the
// session then says, the grants over them, and the next choice when a
// portal port does not start.
#include <linux/input-event-codes.h>

#include <optional>

#include "platform/session/port_plan.h"
#include "platform/session/session_ports.h"
#include "portal_fixture.h"

namespace pelta::platform::portal::testing {
namespace {

using PasteKeys = SessionGrants::PasteKeys;
using session::SessionPorts;

class PortalAssemblyTest : public PortalTest {
 protected:
  // A Wayland compositor with data control alone, where the portal's
  // offer (probed on the stand-in's bus) is all there is.
  session::SessionFacts Facts() const {
    session::SessionFacts facts;
    facts.wayland_display = facts.x_display = "test";
    facts.wayland_reachable = true;
    facts.wayland_globals = {session::kGlobalWlrDataControl};
    facts.program = "/usr/bin/pelta";
    const PortalOffer offer = probe_portals(Options());
    facts.portal_remote_desktop = offer.remote_desktop_keyboard;
    facts.portal_global_shortcuts = offer.global_shortcuts;
    return facts;
  }
  std::unique_ptr<SessionPorts> Assemble() {
    const session::SessionFacts facts = Facts();
    auto ports = session::AssembleInput(facts, session::PlanPorts(facts),
                                        {.portal = Options(), .post_to_ui = post_});
    EXPECT_TRUE(ports.ok()) << ports.message();
    return ports.ok() ? std::move(*ports) : nullptr;
  }
  static std::string Capability(const SessionPorts& ports, const std::string& label) {
    for (const auto& c : ports.session().capabilities) {
      if (c.label == label) return c.value;
    }
    return "";
  }

  session::PostToUi post_ = [](std::function<void()>) {};
};

TEST_F(PortalAssemblyTest, ThePortalServesWhatItOffers) {
  struct Case {
    const char* name;
    std::optional<FakeDesktopPortal::Script> portal;  // none: no portal on the bus
    bool portal_keyboard;
    bool portal_hotkeys;
  };
  const Case cases[] = {
      {"no portal", std::nullopt, false, false},
      {"both offered", FakeDesktopPortal::Script{}, true, true},
      {"no global shortcuts", FakeDesktopPortal::Script{.global_shortcuts = false}, true, false},
      {"no remote desktop", FakeDesktopPortal::Script{.remote_desktop = false}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    portal_.reset();
    if (c.portal) StartPortal(*c.portal);
    const auto ports = Assemble();
    ASSERT_NE(ports, nullptr);

    EXPECT_EQ(ports->part<PortalKeyboard>() != nullptr, c.portal_keyboard);
    EXPECT_EQ(ports->part<PortalHotkeys>() != nullptr, c.portal_hotkeys);
    EXPECT_EQ(Capability(*ports, "Paste keys"),
              c.portal_keyboard ? "with your consent (desktop portal)" : "no");
    EXPECT_EQ(Capability(*ports, "Hotkey"),
              c.portal_hotkeys ? "set in the desktop" : "bind \"/usr/bin/pelta --show-popup\"");
    EXPECT_EQ(static_cast<bool>(ports->activation_token()), c.portal_hotkeys);
    EXPECT_EQ(Capability(*ports, "Capture"), "yes");
    if (!c.portal_keyboard && !c.portal_hotkeys) {
      EXPECT_EQ(ports->session().grants, nullptr);
      continue;
    }
    ASSERT_NE(ports->session().grants, nullptr);
    EXPECT_EQ(ports->session().grants->paste_keys(),
              c.portal_keyboard ? PasteKeys::kNotAsked : PasteKeys::kNotNeeded);
  }
}

TEST_F(PortalAssemblyTest, PasteKeysAndTheHotkeyGoThroughThePortal) {
  FakeDesktopPortal& portal = StartPortal();
  const auto ports = Assemble();
  ASSERT_NE(ports, nullptr);
  const std::vector<KeyEvent> ctrl_v = {
      {kVkControl, false}, {kVkV, false}, {kVkV, true}, {kVkControl, true}};
  EXPECT_EQ(ports->keyboard().send_batch(ctrl_v), ctrl_v.size());
  EXPECT_EQ(portal.record().keys.size(), ctrl_v.size());
  ASSERT_TRUE(ports->hotkeys().register_hotkey({kModControl | kModAlt, 'V'}).ok());
  // The binding is answered on a thread of its own.
  EXPECT_TRUE(WaitFor([&] { return !ports->session().grants->hotkey_trigger().empty(); }));
  EXPECT_EQ(ports->session().grants->hotkey_trigger(), "Press Ctrl+Shift+V");
}

// A portal that answers every call AccessDenied (it cannot identify the
// program) offers both ports all the same: the grants say it refused once
// a paste or a registration met the refusal, and nothing was typed.
TEST_F(PortalAssemblyTest, TheGrantsTellAPortalThatRefusesTheProgram) {
  FakeDesktopPortal& portal = StartPortal({.deny_caller = true});
  const auto ports = Assemble();
  ASSERT_NE(ports, nullptr);
  ASSERT_NE(ports->session().grants, nullptr);
  EXPECT_EQ(ports->session().grants->paste_keys_refusal(), "");
  EXPECT_EQ(ports->session().grants->hotkey_refusal(), "");

  const std::vector<KeyEvent> ctrl_v = {
      {kVkControl, false}, {kVkV, false}, {kVkV, true}, {kVkControl, true}};
  EXPECT_EQ(ports->keyboard().send_batch(ctrl_v), 0u);
  const Status registered = ports->hotkeys().register_hotkey({kModControl | kModAlt, 'V'});
  EXPECT_FALSE(registered.ok());

  const std::string refusal =
      "the desktop portal refuses this program (CreateSession: Portal operation not allowed: "
      "Unable to open /proc/4242/root)";
  EXPECT_EQ(ports->session().grants->paste_keys_refusal(), refusal);
  EXPECT_EQ(ports->session().grants->hotkey_refusal(), refusal);
  EXPECT_EQ(registered.message(), refusal);
  EXPECT_EQ(ports->session().grants->paste_keys(), PasteKeys::kNotAsked);
  EXPECT_TRUE(portal.record().keys.empty());
}

// The portal offered its ports at the probe, and its bus is gone when they
// are made: the next choices serve, and the lines say what they are.
TEST_F(PortalAssemblyTest, APortalUnreachableAfterTheProbeLeavesTheNextChoice) {
  StartPortal();
  const session::SessionFacts facts = Facts();
  PortalOptions gone = Options();
  gone.bus_address = "unix:path=" + (Options().state_dir / "no-bus").string();
  auto ports = session::AssembleInput(facts, session::PlanPorts(facts),
                                      {.portal = gone, .post_to_ui = post_});
  ASSERT_TRUE(ports.ok()) << ports.message();
  EXPECT_EQ((*ports)->part<PortalKeyboard>(), nullptr);
  EXPECT_EQ(Capability(**ports, "Paste keys"), "no");
  EXPECT_EQ(Capability(**ports, "Hotkey"), "bind \"/usr/bin/pelta --show-popup\"");
  EXPECT_EQ((*ports)->session().manual_hotkey_command, "/usr/bin/pelta --show-popup");
  EXPECT_EQ((*ports)->session().grants, nullptr);
}

}  // namespace
}  // namespace pelta::platform::portal::testing
