// Swapping the portal ports into a backend's set.
#include "platform/gtk/portal_input.h"

#include "base/log.h"

namespace pelta::platform {
namespace {

// Owns the portal ports, and the backend's owner after them: the ports go
// first when the set goes.
struct PortalOwner {
  // Filled last by apply_portal_input. As a member it is released only after the destructor body
  // has reset both portal ports.
  std::shared_ptr<void> backend;
  std::shared_ptr<portal::PortalKeyboard> keyboard;
  std::shared_ptr<portal::PortalHotkeys> hotkeys;
  ~PortalOwner() {
    hotkeys.reset();
    keyboard.reset();
  }
};

// Overwrites the first entry with this label or appends one, so a capability the backend already
// reported is not listed twice.
void set_capability(SessionInfo& session, const std::string& label, const std::string& value) {
  for (Capability& c : session.capabilities) {
    if (c.label == label) {
      c.value = value;
      return;
    }
  }
  session.capabilities.push_back({label, value});
}

}  // namespace

void apply_portal_input(BackendPorts& ports, const portal::PortalOptions& options,
                        PostToUi post_to_ui, bool keys_needed) {
  const portal::PortalOffer offer = portal::probe_portals(options);
  auto owner = std::make_shared<PortalOwner>();
  if (keys_needed && offer.remote_desktop_keyboard) {
    if (auto keyboard = portal::CreateRemoteDesktopKeyboard(options); keyboard.ok()) {
      owner->keyboard = std::move(*keyboard);
    } else {
      log_line("paste keys through the desktop portal: " + keyboard.message());
    }
  }
  if (offer.global_shortcuts) {
    if (auto hotkeys = portal::CreateGlobalShortcutsHotkeys(options, std::move(post_to_ui));
        hotkeys.ok()) {
      owner->hotkeys = std::move(*hotkeys);
    } else {
      log_line("hotkey through the desktop portal: " + hotkeys.message());
    }
  }
  // With neither port made, `ports` stays as the backend built it, its owner included.
  if (!owner->keyboard && !owner->hotkeys) return;
  if (owner->keyboard) {
    // A plain pointer: it stays valid because `owner` ends up in ports.owner below. The
    // activation_token lambda depends on the same lifetime.
    ports.keyboard = owner->keyboard.get();
    set_capability(ports.session, "Paste keys", "with your consent (desktop portal)");
  }
  if (owner->hotkeys) {
    ports.hotkeys = owner->hotkeys.get();
    ports.activation_token = [hotkeys = owner->hotkeys.get()] {
      return hotkeys->activation_token();
    };
    set_capability(ports.session, "Hotkey", "set in the desktop");
  }
  // One of the two may be null here, since a single working port is enough to get this far.
  ports.session.grants = portal::MakePortalGrants(owner->keyboard, owner->hotkeys);
  // Must come before ports.owner is replaced: overwriting it first would drop the backend's owner
  // while `ports` may still point into the backend.
  owner->backend = std::move(ports.owner);
  ports.owner = std::move(owner);
}

}  // namespace pelta::platform
