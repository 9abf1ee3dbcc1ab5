// The test StatusNotifierWatcher and the dbusmenu layout reader.
#include "support/sni_test_host.h"

#include "platform/gtk/glib_ptr.h"

namespace pelta::platform::gtk::testing {
namespace {

// Plays the panel's half of the tray protocol over GDBus. Start exports the object this XML
// describes, then asks for the bus name; incoming calls reach OnCall, which stores each registered
// service and passes it to the callback. The menu helpers share none of that state: they build
// GetLayout and Event arguments and turn a layout answer into MenuEntry values, leaving the calls
// themselves to the user.
constexpr char kWatcherIntrospection[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)xml";

// The "&s" format lends a pointer into properties, so the text is copied into the result while
// properties is alive. A missing key or a value that is not a string gives the fallback.
std::string StringProperty(GVariant* properties, const char* key, const char* fallback) {
  const gchar* value = nullptr;
  if (g_variant_lookup(properties, key, "&s", &value)) return value;
  return fallback;
}

}  // namespace

std::unique_ptr<SniTestWatcher> SniTestWatcher::Start(
    GDBusConnection* connection, std::function<void(const std::string&)> on_registered,
    std::string* error) {
  static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {&SniTestWatcher::OnCall, nullptr, nullptr, {}};
  std::unique_ptr<SniTestWatcher> watcher(new SniTestWatcher(connection));
  watcher->on_registered_ = std::move(on_registered);
  GErrorPtr failure;
  // Exported before the name is requested, so a client that sees the name appear can already call
  // the object. The raw pointer stays valid after the return, which moves ownership, not the
  // object.
  watcher->object_ =
      g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                        &vtable, watcher.get(), nullptr, OutError(failure));
  if (watcher->object_ == 0) {
    *error = ErrorText(failure);
    return nullptr;
  }
  watcher->name_ = g_bus_own_name_on_connection(
      connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<SniTestWatcher*>(self)->owned_ = true;
      },
      nullptr, watcher.get(), nullptr);
  return watcher;
}

// connection_ is a plain pointer with no reference taken, so the connection must outlive the
// watcher.
SniTestWatcher::~SniTestWatcher() {
  if (name_ != 0) g_bus_unown_name(name_);
  if (object_ != 0) g_dbus_connection_unregister_object(connection_, object_);
}

void SniTestWatcher::OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer self) {
  auto* watcher = static_cast<SniTestWatcher*>(self);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    watcher->registrations_.push_back(service);
    if (watcher->on_registered_) watcher->on_registered_(service);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* MenuLayoutRequest() {
  const gchar* const no_names[] = {nullptr};
  // Parent 0 is the menu's root, depth 1 stops at its direct children, and the empty name list
  // asks for all properties.
  return g_variant_new("(ii^as)", 0, 1, no_names);
}

std::vector<MenuEntry> ParseMenuLayout(GVariant* reply) {
  std::vector<MenuEntry> entries;
  if (reply == nullptr) return entries;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  GVariantPtr owned_root(root);
  GVariantPtr children(g_variant_get_child_value(root, 2));
  for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
    GVariantPtr boxed(g_variant_get_child_value(children.get(), i));
    // Each child is boxed in a variant and has the root's shape: id, properties, children.
    GVariantPtr child(g_variant_get_variant(boxed.get()));
    MenuEntry entry;
    GVariantPtr properties(g_variant_get_child_value(child.get(), 1));
    g_variant_get_child(child.get(), 0, "i", &entry.id);
    entry.type = StringProperty(properties.get(), "type", "");
    entry.label = StringProperty(properties.get(), "label", "");
    // The lookup leaves this untouched when the key is absent, so an item with only a label counts
    // as enabled.
    gboolean enabled = TRUE;
    g_variant_lookup(properties.get(), "enabled", "b", &enabled);
    entry.enabled = enabled != FALSE;
    entries.push_back(entry);
  }
  return entries;
}

GVariant* MenuClickEvent(int id) {
  return g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u);
}

}  // namespace pelta::platform::gtk::testing
