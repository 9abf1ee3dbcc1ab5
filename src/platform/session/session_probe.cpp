// The session probe.
#include "platform/session/session_probe.h"

#include <cstdlib>

#include "platform/gnome/custom_shortcut.h"
#include "platform/kde/kglobalaccel_hotkeys.h"
#include "platform/wayland/wayland_connection.h"

namespace pelta::platform::session {
namespace {

// An unset variable and an empty one both come back as "", so the emptiness checks below treat
// them alike.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

SessionFacts ProbeDisplay(std::string program) {
  SessionFacts facts;
  facts.program = program.empty() ? "pelta" : std::move(program);
  facts.forced_backend = environment("PELTA_BACKEND");
  facts.current_desktop = environment("XDG_CURRENT_DESKTOP");
  facts.x_display = environment("DISPLAY");
  facts.wayland_display = environment("WAYLAND_DISPLAY");
  facts.sway_socket = environment("SWAYSOCK");
  // With PELTA_BACKEND=x11 this is false even when WAYLAND_DISPLAY is set: no connection is
  // opened, wayland_reachable stays false, and ProbeServices then returns at once.
  const bool wayland_wanted = facts.forced_backend == "wayland" ||
                              facts.forced_backend == "gnome" ||
                              (facts.forced_backend.empty() && !facts.wayland_display.empty());
  if (wayland_wanted) {
    // A failed open is no error here: the globals stay empty and PlanPorts chooses from that. Only
    // interface names are kept.
    if (auto conn = wayland::WaylandConnection::Open(facts.wayland_display); conn.ok()) {
      facts.wayland_reachable = true;
      for (const wayland::Global& g : (*conn)->globals()) facts.wayland_globals.insert(g.interface);
    }
  }
  return facts;
}

void ProbeServices(SessionFacts& facts, const portal::PortalOptions& portal) {
  // Needs the facts ProbeDisplay filled in, so it must run second.
  if (!facts.wayland_reachable) return;
  const portal::PortalOffer offer = portal::probe_portals(portal);
  facts.portal_remote_desktop = offer.remote_desktop_keyboard;
  facts.portal_global_shortcuts = offer.global_shortcuts;
  // wayland_plan prefers the sway binding whenever the socket is set, so KDE's answer would go
  // unused there.
  if (facts.sway_socket.empty()) facts.kde_shortcuts = kde::KGlobalAccelHotkeys::Offered();
  // A substring match, since the variable can hold a list such as "ubuntu:GNOME".
  if (facts.current_desktop.find("GNOME") != std::string::npos) {
    facts.gnome_shortcut = gnome::GnomeCustomShortcut({.program = facts.program}).state().summary;
  }
}

}  // namespace pelta::platform::session
