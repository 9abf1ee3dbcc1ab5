// The hand-over to the running instance over org.gtk.Actions.
#include "platform/gtk/running_instance.h"

#include <gio/gio.h>

#include <cstdlib>

#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ptr.h"

namespace pelta::platform {
namespace {

using gtk::GCharPtr;
using gtk::GObjectPtr;
using gtk::GVariantPtr;

gint deadline_ms() { return static_cast<gint>(kHandOverCallDeadline.count()); }

// The object path GApplication exports for `application_id`: "/" and the
// id with '.' made '/' and '-' made '_'.
std::string object_path_of(const std::string& application_id) {
  std::string path = "/" + application_id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

GDBusConnection* open_bus(const std::string& address) {
  if (address.empty()) return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

bool name_has_owner(GDBusConnection* bus, const std::string& name) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      deadline_ms(), nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

// What GTK puts in a remote activation: the working folder, and the token
// the desktop started this process with (XDG activation on Wayland, a
// startup notification id on X11) under both names GTK versions read.
GVariant* platform_data() {
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  if (const GCharPtr cwd{g_get_current_dir()}) {
    g_variant_builder_add(&data, "{sv}", "cwd", g_variant_new_bytestring(cwd.get()));
  }
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  if (token == nullptr || *token == '\0') token = std::getenv("DESKTOP_STARTUP_ID");
  if (token != nullptr && *token != '\0' && g_utf8_validate(token, -1, nullptr)) {
    g_variant_builder_add(&data, "{sv}", "desktop-startup-id", g_variant_new_string(token));
    g_variant_builder_add(&data, "{sv}", "activation-token", g_variant_new_string(token));
  }
  return g_variant_builder_end(&data);
}

}  // namespace

HandOver hand_over_to_running_instance(const std::string& application_id, const char* action,
                                       const std::string& bus_address) {
  const GObjectPtr<GDBusConnection> bus(open_bus(bus_address));
  if (!bus || !name_has_owner(bus.get(), application_id)) return HandOver::kNoInstance;
  GVariantBuilder parameter;
  g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), application_id.c_str(), object_path_of(application_id).c_str(), "org.gtk.Actions",
      "Activate", g_variant_new("(sav@a{sv})", action, &parameter, platform_data()), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, deadline_ms(), nullptr, nullptr));
  return reply ? HandOver::kDone : HandOver::kFailed;
}

}  // namespace pelta::platform
