// The session probe: reads the environment, the Wayland compositor's
// globals and the desktop's services once, into SessionFacts. It decides
// nothing; PlanPorts does.
#pragma once

#include <string>

#include "platform/portal/portal_ports.h"
#include "platform/session/session_facts.h"

namespace pelta::platform::session {

// The environment and, where a Wayland display is named (or a Wayland
// backend is forced), the compositor's globals: what decides the
// windowing system. Opens one short Wayland connection; asks no service.
SessionFacts ProbeDisplay(std::string program);

// Adds what the desktop's services on the session bus offer: the portals'
// paste keys and shortcuts, KDE's shortcut service, GNOME's custom
// shortcut. Asks only on Wayland sessions, where these serve; each
// question is bounded (portal::kProbeDeadline).
void ProbeServices(SessionFacts& facts, const portal::PortalOptions& portal);

}  // namespace pelta::platform::session
