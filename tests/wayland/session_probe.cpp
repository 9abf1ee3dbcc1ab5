// Prints what the program assembles on $WAYLAND_DISPLAY, for tests that
// need a program other than the test itself (KWin grants its restricted
// interfaces per executable): the paste keys and the window list, then the
// settings window's lines ("Label: value") and the reason a paste is only
// copied. Exit status: 0 with paste keys, 3 without, 1 when the ports do
// not start.
#include "platform/session/session_probe.h"

#include <iostream>

#include "platform/kde/kglobalaccel_hotkeys.h"
#include "platform/session/port_plan.h"
#include "platform/session/session_ports.h"
#include "platform/wayland/wayland_desktop.h"

int main() {
  namespace session = pelta::platform::session;
  session::SessionFacts facts = session::ProbeDisplay("/usr/bin/pelta");
  facts.forced_backend = "wayland";
  // KWin's shortcuts on the test session's bus; no portal, no GNOME settings.
  facts.kde_shortcuts =
      facts.sway_socket.empty() && pelta::platform::kde::KGlobalAccelHotkeys::Offered();
  const session::PortPlan plan = session::PlanPorts(facts);
  auto ports = session::AssemblePorts(facts, plan, {});
  if (!ports.ok()) {
    std::cerr << ports.message() << "\n";
    return 1;
  }
  const auto* desktop = (*ports)->part<pelta::platform::wayland::WaylandDesktop>();
  const std::string reason = (*ports)->keyboard().refusal_reason();
  std::cout << "paste keys: " << (reason.empty() ? "yes" : "no")
            << "\nwindow list: " << (desktop ? desktop->toplevel_protocol() : "") << "\n";
  for (const auto& line : (*ports)->session().capabilities) {
    std::cout << line.label << ": " << line.value << "\n";
  }
  std::cout << "copied only: " << reason << "\n";
  return reason.empty() ? 0 : 3;
}
