// apply_portal_input: on a desktop whose compositor lets no program type
// or grab keys (Wayland without a virtual keyboard, GNOME), the paste keys
// and the hotkey go through the desktop portals instead. Independent of
// the backend: any backend's ports can be handed to it.
#pragma once

#include "platform/gtk/backend_ports.h"
#include "platform/portal/portal_ports.h"

namespace pelta::platform {

// Probes the portals once and, where they serve, swaps in:
// - the RemoteDesktop keyboard when `keys_needed` (the backend's own
//   keyboard reaches no window here);
// - the GlobalShortcuts hotkey whenever the portal offers it (else the
//   backend's own way stays, e.g. a sway binding).
// The capabilities say what changed, `ports.session.grants` tells the
// settings window what the user allowed, and `ports.activation_token` gives
// the shell the token of a portal hotkey press. Keeps the backend's owner alive
// as long as the portal ports.
void apply_portal_input(BackendPorts& ports, const portal::PortalOptions& options,
                        PostToUi post_to_ui, bool keys_needed);

}  // namespace pelta::platform
