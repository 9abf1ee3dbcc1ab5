// The test panel and StatusNotifierWatcher on a private session bus.
#include "session_bus_fixture.h"

#include <algorithm>

namespace pelta::platform::gtk::testing {
namespace {

// How often RunUntil looks at the clock while nothing else happens.
constexpr guint kWakeIntervalMs = 20;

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

GObjectPtr<GDBusConnection> OpenPrivateConnection() {
  GErrorPtr error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, OutError(error)));
  if (!address) ADD_FAILURE() << "no session bus: " << ErrorText(error);
  GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, OutError(error)));
  if (!connection) ADD_FAILURE() << "can't connect to the session bus: " << ErrorText(error);
  return connection;
}

std::string StringProperty(GVariant* properties, const char* key, const char* fallback) {
  const gchar* value = nullptr;
  if (g_variant_lookup(properties, key, "&s", &value)) return value;
  return fallback;
}

}  // namespace

bool RunUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  GSource* wake = g_timeout_source_new(kWakeIntervalMs);
  g_source_set_callback(
      wake, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(wake, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_destroy(wake);
  g_source_unref(wake);
  return done();
}

TestPanel::TestPanel() : client_((DesktopSession(), OpenPrivateConnection())) {
  if (!client_) return;
  signal_subscription_ = g_dbus_connection_signal_subscribe(
      client_.get(), nullptr, "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
         gpointer self) { static_cast<TestPanel*>(self)->signals_.push_back(signal); },
      this, nullptr);
}

TestPanel::~TestPanel() {
  StopWatcher();
  if (client_) {
    g_dbus_connection_signal_unsubscribe(client_.get(), signal_subscription_);
    g_dbus_connection_close_sync(client_.get(), nullptr, nullptr);
  }
}

void TestPanel::StartWatcher() {
  ASSERT_FALSE(watcher_) << "one watcher at a time";
  watcher_ = OpenPrivateConnection();
  ASSERT_TRUE(watcher_);
  static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {&TestPanel::OnWatcherCall, nullptr, nullptr, {}};
  GErrorPtr error;
  watcher_object_ = g_dbus_connection_register_object(watcher_.get(), "/StatusNotifierWatcher",
                                                      node->interfaces[0], &vtable, this, nullptr,
                                                      OutError(error));
  ASSERT_NE(watcher_object_, 0u) << ErrorText(error);
  watcher_owned_ = false;
  watcher_name_ = g_bus_own_name_on_connection(
      watcher_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<TestPanel*>(self)->watcher_owned_ = true;
      },
      nullptr, this, nullptr);
  ASSERT_TRUE(RunUntil([&] { return watcher_owned_; })) << "the watcher never got its name";
}

void TestPanel::StopWatcher() {
  if (!watcher_) return;
  g_bus_unown_name(watcher_name_);
  g_dbus_connection_unregister_object(watcher_.get(), watcher_object_);
  g_dbus_connection_close_sync(watcher_.get(), nullptr, nullptr);
  watcher_.reset();
  registrations_.clear();
}

void TestPanel::OnWatcherCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer self) {
  auto* panel = static_cast<TestPanel*>(self);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    panel->registrations_.push_back(service);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariantPtr TestPanel::Call(const std::string& service, const std::string& path,
                            const std::string& interface, const std::string& method,
                            GVariant* parameters, GErrorPtr* error) {
  struct Pending {
    bool done = false;
    GVariantPtr reply;
    GErrorPtr error;
  } pending;
  g_dbus_connection_call(
      client_.get(), service.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters,
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* answer = static_cast<Pending*>(data);
        answer->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result,
                                                          OutError(answer->error)));
        answer->done = true;
      },
      &pending);
  // The call must be answered even when it fails; leaving early would let
  // the callback write into a dead frame.
  while (!pending.done) RunUntil([&] { return pending.done; });
  if (error != nullptr) *error = std::move(pending.error);
  return std::move(pending.reply);
}

GVariantPtr TestPanel::ItemProperty(const std::string& service, const std::string& name) {
  GVariantPtr reply = Call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return GVariantPtr(value);
}

int TestPanel::signal_count(const std::string& signal) const {
  return static_cast<int>(std::count(signals_.begin(), signals_.end(), signal));
}

std::vector<MenuEntry> MenuLayout(TestPanel& panel, const std::string& service) {
  const gchar* const no_names[] = {nullptr};
  GVariantPtr reply = panel.Call(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii^as)", 0, 1, no_names));
  std::vector<MenuEntry> entries;
  if (!reply) return entries;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply.get(), "(u@(ia{sv}av))", &revision, &root);
  GVariantPtr owned_root(root);
  GVariantPtr children(g_variant_get_child_value(root, 2));
  for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
    GVariantPtr boxed(g_variant_get_child_value(children.get(), i));
    GVariantPtr child(g_variant_get_variant(boxed.get()));
    MenuEntry entry;
    GVariantPtr properties(g_variant_get_child_value(child.get(), 1));
    g_variant_get_child(child.get(), 0, "i", &entry.id);
    entry.type = StringProperty(properties.get(), "type", "");
    entry.label = StringProperty(properties.get(), "label", "");
    gboolean enabled = TRUE;
    g_variant_lookup(properties.get(), "enabled", "b", &enabled);
    entry.enabled = enabled != FALSE;
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace pelta::platform::gtk::testing
