// The choice of a desktop backend, session by session, without a display:
// which implementation serves each port, what "This desktop" says, and the
// window identity rules, from the facts a probe would have read.
#include "platform/session/port_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/copied_only_keyboard.h"

namespace pelta::platform::session {
namespace {

using K = KeyboardVia;
using H = HotkeysVia;

// The base of the other sessions too. `program` is the path that shows up in the command the user
// is told to bind.
SessionFacts X11() {
  SessionFacts f;
  f.x_display = ":0";
  f.program = "/usr/bin/pelta";
  return f;
}

// A Wayland session whose compositor answered with `globals`.
SessionFacts Wayland(std::string desktop, std::set<std::string> globals) {
  // Starting from X11() leaves `x_display` set, as in a session with XWayland. The cases that
  // force x11, or whose Wayland display is silent, need it to have X11 ports to land on.
  SessionFacts f = X11();
  f.current_desktop = std::move(desktop);
  f.wayland_display = "wayland-0";
  f.wayland_reachable = true;
  f.wayland_globals = std::move(globals);
  return f;
}

// The socket and the virtual keyboard set this apart from the bare compositor below, which has
// data control alone and so ends up with copied-only pastes and a hotkey bound by hand.
SessionFacts Sway() {
  SessionFacts f =
      Wayland("sway", {kGlobalWlrDataControl, kGlobalVirtualKeyboard, kGlobalForeignToplevels});
  f.sway_socket = "/run/user/1000/sway-ipc.sock";
  return f;
}

// `granted` adds the fake input and the window list together; everything else is the same either
// way, so differences between the two plans come from the grant alone.
SessionFacts Kwin(bool granted) {
  std::set<std::string> globals = {kGlobalWlrDataControl, kGlobalKwinOutputDevice};
  if (granted) globals.insert({kGlobalKwinFakeInput, kGlobalPlasmaWindows});
  SessionFacts f = Wayland("KDE", globals);
  f.kde_shortcuts = true;
  return f;
}

// No globals at all, so no data control: that is what makes the plan a GNOME one. `portals`
// switches both portals at once, and `gnome_shortcut` is the text of the Hotkey line when they are
// off.
SessionFacts Gnome(bool portals) {
  SessionFacts f = Wayland("GNOME", {});
  f.portal_remote_desktop = f.portal_global_shortcuts = portals;
  f.gnome_shortcut = "none set";
  return f;
}

// Reduces each choice to its `via` and keeps the order, because the order is part of the plan: the
// first entry is the preferred one, the later ones are fallbacks. The reason a copied-only choice
// carries is dropped here and checked in a test of its own.
template <class Choice>
auto vias(const std::vector<Choice>& choices) {
  std::vector<decltype(Choice::via)> out;
  for (const Choice& c : choices) out.push_back(c.via);
  return out;
}

// Fixes the labels and their order; the vectors are compared element by element, so a line in
// another place fails as a wrong text would.
std::vector<Capability> Lines(std::string capture, std::string keys, std::string hotkey,
                              std::string sources) {
  return {{"Capture", std::move(capture)},
          {"Paste keys", std::move(keys)},
          {"Hotkey", std::move(hotkey)},
          {"Source apps", std::move(sources)}};
}

TEST(PlanPorts, EachSessionGetsItsPortsLinesAndIdentityRules) {
  SessionFacts kde_on_x11 = X11();
  kde_on_x11.current_desktop = "KDE";
  SessionFacts xwayland = Sway();
  // The sway facts stay as they are, so this row shows that a forced backend wins over a usable
  // Wayland session, and that the lines then promise X11 apps only.
  xwayland.forced_backend = "x11";
  SessionFacts bare = Wayland("Hyprland", {kGlobalWlrDataControl});
  SessionFacts forced_gnome = Gnome(false);
  forced_gnome.forced_backend = "gnome";
  // With no desktop name to go by, only the forced backend can lead to GNOME; the row expects the
  // same plan as GNOME without portals.
  forced_gnome.current_desktop = "";
  const std::string kwin_withheld =
      "no (KWin did not grant its window list): while apps are excluded, no copy is recorded";
  struct Case {
    const char* name;
    SessionFacts facts;
    Toolkit toolkit;
    DesktopVia desktop;
    // In order of preference. The expected lines describe the first entry of each list, so sway
    // says "yes" for paste keys although copied-only is there as a fallback.
    std::vector<K> keyboards;
    std::vector<H> hotkeys;
    std::string desktop_name;
    std::vector<Capability> lines;
    // Not to be read off the "Source apps" line: "X11 apps only" goes with true for X11 forced
    // under sway and with false for GNOME.
    bool window_identity;
    // Tells a window list that KWin held back from one the compositor does not have: the bare
    // compositor has no identity either, yet nothing was withheld.
    bool window_list_withheld;
  };
  const Case cases[] = {
      {"X11",
       X11(),
       Toolkit::kX11,
       DesktopVia::kX11,
       {K::kXTest},
       {H::kXGrab},
       "X11",
       Lines("yes", "yes", "yes", "yes"),
       true,
       false},
      {"KDE on X11",
       kde_on_x11,
       Toolkit::kX11,
       DesktopVia::kX11,
       {K::kXTest},
       {H::kXGrab},
       "X11",
       Lines("yes", "yes", "yes", "yes"),
       true,
       false},
      {"X11 forced under sway",
       xwayland,
       Toolkit::kX11,
       DesktopVia::kX11,
       {K::kXTest},
       {H::kXGrab},
       "sway (XWayland)",
       Lines("X11 apps only", "X11 apps only", "over X11 apps only", "X11 apps only"),
       true,
       false},
      {"sway",
       Sway(),
       Toolkit::kWayland,
       DesktopVia::kWayland,
       {K::kVirtualKeyboard, K::kCopiedOnly},
       {H::kSwayBinding, H::kManual},
       "sway",
       Lines("yes", "yes", "set in sway", "yes"),
       true,
       false},
      {"KWin with its grant",
       Kwin(true),
       Toolkit::kWayland,
       DesktopVia::kWayland,
       {K::kKwinFakeInput, K::kCopiedOnly},
       {H::kKGlobalAccel, H::kManual},
       "KDE Plasma",
       Lines("yes", "yes (KWin fake input)", "set in KDE", "yes"),
       true,
       false},
      {"KWin without its grant",
       Kwin(false),
       Toolkit::kWayland,
       DesktopVia::kWayland,
       {K::kCopiedOnly},
       {H::kKGlobalAccel, H::kManual},
       "KDE Plasma",
       Lines("yes", "no (KWin did not grant its fake input)", "set in KDE", kwin_withheld),
       false,
       true},
      {"a compositor with data control alone",
       bare,
       Toolkit::kWayland,
       DesktopVia::kWayland,
       {K::kCopiedOnly},
       {H::kManual},
       "Hyprland",
       Lines("yes", "no", "bind \"/usr/bin/pelta --show-popup\"", "no"),
       false,
       false},
      {"GNOME with portals",
       Gnome(true),
       Toolkit::kWayland,
       DesktopVia::kGnome,
       {K::kPortal, K::kCopiedOnly},
       {H::kPortal, H::kGnomeShortcut},
       "GNOME",
       Lines("yes (through XWayland)", "with your consent (desktop portal)", "set in the desktop",
             "X11 apps only"),
       false,
       false},
      {"GNOME without portals",
       Gnome(false),
       Toolkit::kWayland,
       DesktopVia::kGnome,
       {K::kCopiedOnly},
       {H::kGnomeShortcut},
       "GNOME",
       Lines("yes (through XWayland)", "no (copied only: press Ctrl+V to paste)", "none set",
             "X11 apps only"),
       false,
       false},
      {"GNOME forced",
       forced_gnome,
       Toolkit::kWayland,
       DesktopVia::kGnome,
       {K::kCopiedOnly},
       {H::kGnomeShortcut},
       "GNOME",
       Lines("yes (through XWayland)", "no (copied only: press Ctrl+V to paste)", "none set",
             "X11 apps only"),
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PortPlan plan = PlanPorts(c.facts);
    // The remaining fields are only worth comparing in a plan without an error. A failure here
    // ends the whole test, so later rows do not run.
    ASSERT_EQ(plan.error, "");
    EXPECT_EQ(plan.toolkit, c.toolkit);
    EXPECT_EQ(plan.desktop, c.desktop);
    EXPECT_EQ(vias(plan.keyboards), c.keyboards);
    EXPECT_EQ(vias(plan.hotkeys), c.hotkeys);
    EXPECT_EQ(plan.session.desktop, c.desktop_name);
    EXPECT_EQ(plan.session.capabilities, c.lines);
    EXPECT_EQ(plan.session.window_identity, c.window_identity);
    EXPECT_EQ(plan.session.window_list_withheld, c.window_list_withheld);
    // Wayland's window classes are app ids; X11's (and GNOME's XWayland
    // windows') are window types.
    EXPECT_EQ(plan.session.window_class_is_app_id, c.desktop == DesktopVia::kWayland);
    // Only where the user binds the command does the plan name one.
    EXPECT_EQ(plan.session.manual_hotkey_command.empty(), c.hotkeys.front() != H::kManual);
  }
}

TEST(PlanPorts, TheClipboardAndWindowListFollowWhatTheSessionOffers) {
  EXPECT_EQ(PlanPorts(Sway()).clipboard, ClipboardVia::kWaylandDataControl);
  EXPECT_EQ(PlanPorts(Sway()).window_list, WindowList::kForeignToplevels);
  EXPECT_EQ(PlanPorts(Kwin(true)).window_list, WindowList::kPlasmaWindows);
  EXPECT_EQ(PlanPorts(Kwin(false)).window_list, WindowList::kNone);
  // GNOME: the clipboard of XWayland's display, whose readers mostly sit
  // behind mutter's bridge.
  const PortPlan gnome = PlanPorts(Gnome(true));
  EXPECT_EQ(gnome.clipboard, ClipboardVia::kX11);
  EXPECT_EQ(gnome.fetch_settle, kPipedReaderSettle);
  // Plain X11 shares GNOME's X11 clipboard but waits for nothing, so the settle time follows the
  // session and not the clipboard's kind.
  EXPECT_EQ(PlanPorts(X11()).fetch_settle, std::chrono::milliseconds(0));
  // A GNOME session whose compositor offers data control is a Wayland one.
  SessionFacts gnome_with_data_control = Gnome(false);
  // One data-control global is enough to change the outcome, although the desktop still calls
  // itself GNOME.
  gnome_with_data_control.wayland_globals = {kGlobalExtDataControl};
  EXPECT_EQ(PlanPorts(gnome_with_data_control).desktop, DesktopVia::kWayland);
  // XWayland is said where the X11 ports run in a Wayland session.
  SessionFacts xwayland = Sway();
  xwayland.forced_backend = "x11";
  EXPECT_TRUE(PlanPorts(xwayland).xwayland);
  EXPECT_FALSE(PlanPorts(X11()).xwayland);
  // A Wayland display that does not answer leaves the X11 ports.
  SessionFacts silent = Sway();
  silent.wayland_reachable = false;
  // A display that did not answer can have announced no globals, so the facts stay consistent;
  // ":0" from X11() is what the plan falls back on.
  silent.wayland_globals.clear();
  EXPECT_EQ(PlanPorts(silent).toolkit, Toolkit::kX11);
}

// A forced backend is never swapped for one that would work: X11 facts with "wayland" forced give
// an error despite the usable display, and so does an unknown name under sway.
TEST(PlanPorts, AnImpossibleSessionIsOneSentence) {
  SessionFacts forced_wayland = X11();
  forced_wayland.forced_backend = "wayland";
  SessionFacts unknown = Sway();
  unknown.forced_backend = "cocoa";
  const struct {
    SessionFacts facts;
    const char* error;
  } cases[] = {
      {SessionFacts{}, "no X display: set DISPLAY to a running X server (or try xvfb-run)"},
      {forced_wayland,
       "no usable Wayland display: set WAYLAND_DISPLAY to a compositor that offers clipboard "
       "access (PELTA_BACKEND=wayland)"},
      {unknown, "PELTA_BACKEND is \"cocoa\": set it to x11, wayland or gnome, or leave it unset"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlanPorts(c.facts).error, c.error);
}

TEST(PlanPorts, AFallbackChoiceBringsItsOwnLines) {
  // Where the portal's keyboard does not start, the copied-only one says
  // so; where kglobalaccel does not, the command to bind appears.
  const PortPlan kde = PlanPorts(Kwin(true));
  // The last entries are the last resorts, kCopiedOnly and kManual. session_with words the session
  // for that pair instead of the preferred one the plan described.
  const SessionInfo fallen = session_with(kde, kde.keyboards.back(), kde.hotkeys.back());
  // Only the two lines of the replaced ports change: "yes (KWin fake input)" and "set in KDE" give
  // way, while capture and source apps keep their "yes" from the granted session.
  EXPECT_EQ(fallen.capabilities, Lines("yes", "no (KWin did not grant its fake input)",
                                       "bind \"/usr/bin/pelta --show-popup\"", "yes"));
  EXPECT_EQ(fallen.manual_hotkey_command, "/usr/bin/pelta --show-popup");
  // The reason travels with the choice, so the same copied-only keyboard explains itself
  // differently under KWin and under sway.
  EXPECT_EQ(kde.keyboards.back().copied_only_reason, kKwinRefusedPasteKeysReason);
  EXPECT_EQ(PlanPorts(Sway()).keyboards.back().copied_only_reason, kNoPasteKeysReason);
}

// The desktop comes first, then each capability as "label: value" in the order of the session's
// list, joined by semicolons.
TEST(SessionLine, NamesTheDesktopAndEachLine) {
  EXPECT_EQ(session_line(PlanPorts(Sway()).session),
            "session: sway — Capture: yes; Paste keys: yes; Hotkey: set in sway; Source apps: "
            "yes");
}

}  // namespace
}  // namespace pelta::platform::session
