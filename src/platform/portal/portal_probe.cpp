// probe_portals and the session grants over the portal ports.
#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_ports.h"

namespace pelta::platform::portal {
namespace {

// Finds out which portal features the bus offers by reading D-Bus properties, and adapts the
// keyboard and hotkey ports to the SessionGrants interface. probe_portals opens a connection for
// the length of the probe and turns each failure into a feature reported as absent, never into an
// error. The grants object keeps no state beyond its two shared pointers and forwards to the
// ports.
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr std::uint32_t kDeviceKeyboard = 1;

// The property `name` of the portal's `interface`, or null when the portal
// or the interface is missing.
VariantPtr portal_property(GDBusConnection* bus, const char* interface, const char* name) {
  auto reply = call_portal(bus, kPropertiesInterface, "Get", g_variant_new("(ss)", interface, name),
                           "(v)", kProbeDeadline);
  if (!reply.ok()) return nullptr;
  GVariant* value = nullptr;
  // Get wraps the property in a variant; this unwraps it and yields a new reference, which the
  // returned VariantPtr owns after `reply` is gone.
  g_variant_get(reply->get(), "(v)", &value);
  return VariantPtr(value);
}

class PortalGrants final : public SessionGrants {
 public:
  PortalGrants(std::shared_ptr<PortalKeyboard> keyboard, std::shared_ptr<PortalHotkeys> hotkeys)
      : keyboard_(std::move(keyboard)), hotkeys_(std::move(hotkeys)) {}

  // Without a keyboard port there is no consent to ask for, hence kNotNeeded; the string getters
  // below answer "" for a null port.
  PasteKeys paste_keys() override {
    return keyboard_ ? keyboard_->consent() : PasteKeys::kNotNeeded;
  }
  PasteKeys ask_paste_keys_again() override {
    return keyboard_ ? keyboard_->ask_again() : PasteKeys::kNotNeeded;
  }
  std::string hotkey_trigger() override { return hotkeys_ ? hotkeys_->trigger_description() : ""; }
  std::string paste_keys_refusal() override { return keyboard_ ? keyboard_->portal_refusal() : ""; }
  std::string hotkey_refusal() override { return hotkeys_ ? hotkeys_->portal_refusal() : ""; }

 private:
  std::shared_ptr<PortalKeyboard> keyboard_;
  std::shared_ptr<PortalHotkeys> hotkeys_;
};

}  // namespace

PortalOffer probe_portals(const PortalOptions& options) {
  PortalOffer offer;
  auto bus = connect_bus(options.bus_address);
  if (!bus.ok()) return offer;
  if (VariantPtr devices = portal_property(bus->get(), "org.freedesktop.portal.RemoteDesktop",
                                           "AvailableDeviceTypes");
      devices && g_variant_is_of_type(devices.get(), G_VARIANT_TYPE_UINT32)) {
    // The property is a bit mask: 3 & 1 is 1, so a keyboard is offered, while 2 & 1 is 0 and it is
    // not.
    offer.remote_desktop_keyboard = (g_variant_get_uint32(devices.get()) & kDeviceKeyboard) != 0;
  }
  // The version number itself does not matter: a readable property shows that the interface
  // exists.
  offer.global_shortcuts =
      portal_property(bus->get(), "org.freedesktop.portal.GlobalShortcuts", "version") != nullptr;
  return offer;
}

std::shared_ptr<SessionGrants> MakePortalGrants(std::shared_ptr<PortalKeyboard> keyboard,
                                                std::shared_ptr<PortalHotkeys> hotkeys) {
  return std::make_shared<PortalGrants>(std::move(keyboard), std::move(hotkeys));
}

}  // namespace pelta::platform::portal
