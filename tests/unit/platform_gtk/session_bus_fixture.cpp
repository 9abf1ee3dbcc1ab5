// The test panel and StatusNotifierWatcher on a private session bus.
#include "session_bus_fixture.h"

#include <algorithm>

namespace pelta::platform::gtk::testing {
namespace {

// How often RunUntil looks at the clock while nothing else happens.
constexpr guint kWakeIntervalMs = 20;

// Opens a connection of its own instead of sharing the process-wide one from g_bus_get_sync(), so
// every caller has its own unique bus name and can close it without affecting the others. A failed
// connection is recorded as a test failure and comes back as null, which callers must check.
GObjectPtr<GDBusConnection> OpenPrivateConnection() {
  GErrorPtr error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, OutError(error)));
  if (!address) ADD_FAILURE() << "no session bus: " << ErrorText(error);
  // The message-bus flag makes GDBus perform the Hello handshake, without which the bus assigns no
  // unique name and routes no calls.
  GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, OutError(error)));
  if (!connection) ADD_FAILURE() << "can't connect to the session bus: " << ErrorText(error);
  return connection;
}

}  // namespace

// `done` is asked before the first iteration, so a condition that already holds returns without
// dispatching anything. It is asked again at the end and must tolerate repeated calls.
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The iteration below blocks until some source is ready. On a quiet bus this timer is what wakes
  // it, so that the deadline is noticed.
  GSource* wake = g_timeout_source_new(kWakeIntervalMs);
  g_source_set_callback(
      wake, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(wake, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_destroy(wake);
  g_source_unref(wake);
  // Asked once more so that a condition met in the last iteration counts even if the deadline
  // passed meanwhile.
  return done();
}

// The comma expression brings up the desktop session first, because the connection needs that
// session's bus address.
TestPanel::TestPanel() : client_((DesktopSession(), OpenPrivateConnection())) {
  if (!client_) return;
  // The null sender and null member match every sender and every signal name of this interface.
  // `this` is passed unowned, and signals_ grows only while the main context is iterated.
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
    // Unsubscribing comes before the members are destroyed, since the callback writes to signals_.
    g_dbus_connection_signal_unsubscribe(client_.get(), signal_subscription_);
    g_dbus_connection_close_sync(client_.get(), nullptr, nullptr);
  }
}

void TestPanel::StartWatcher() {
  ASSERT_FALSE(watcher_) << "one watcher at a time";
  watcher_ = OpenPrivateConnection();
  ASSERT_TRUE(watcher_);
  std::string error;
  watcher_host_ = SniTestWatcher::Start(watcher_.get(), nullptr, &error);
  ASSERT_TRUE(watcher_host_) << error;
  // The name is granted through the main loop, so the test has to iterate it before items can find
  // the watcher.
  ASSERT_TRUE(RunUntil([&] { return watcher_host_->owned(); })) << "the watcher never got its name";
}

void TestPanel::StopWatcher() {
  if (!watcher_) return;
  // The host was started on watcher_'s raw connection, so it goes first. Closing the connection
  // then makes the bus drop the name, and the empty pointers allow another StartWatcher().
  watcher_host_.reset();
  g_dbus_connection_close_sync(watcher_.get(), nullptr, nullptr);
  watcher_.reset();
}

GVariantPtr TestPanel::Call(const std::string& service, const std::string& path,
                            const std::string& interface, const std::string& method,
                            GVariant* parameters, GErrorPtr* error) {
  struct Pending {
    bool done = false;
    GVariantPtr reply;
    GErrorPtr error;
  } pending;
  // Asynchronous because the called tray may be served by this same thread's main context, where a
  // blocking call would wait for itself. The timeout of -1 is GDBus's default, so an unanswered
  // call still finishes, with an error.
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
  // Properties.Get wraps its answer in a variant. Unpacking yields a new reference, which the
  // returned pointer owns after `reply` is freed.
  g_variant_get(reply.get(), "(v)", &value);
  return GVariantPtr(value);
}

int TestPanel::signal_count(const std::string& signal) const {
  return static_cast<int>(std::count(signals_.begin(), signals_.end(), signal));
}

std::vector<MenuEntry> MenuLayout(TestPanel& panel, const std::string& service) {
  GVariantPtr reply =
      panel.Call(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout", MenuLayoutRequest());
  return ParseMenuLayout(reply.get());
}

}  // namespace pelta::platform::gtk::testing
