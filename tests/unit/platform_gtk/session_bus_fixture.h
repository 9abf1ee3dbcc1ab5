// Test side of a private desktop session: the session itself (Xvfb,
// openbox and a session bus, one per test process), waiting on the UI
// thread's main context, and a stand-in panel that calls the tray over D-Bus and can host
// a StatusNotifierWatcher that records registrations.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ptr.h"
#include "support/sni_test_host.h"
#include "support/xvfb_session.h"

namespace pelta::platform::gtk::testing {

// Generous: the machine running the tests may be heavily loaded.
inline constexpr std::chrono::seconds kBusWait{30};

// The process's desktop session, started on first use (before any bus
// connection: call it first) and kept until exit. The shared bus
// connection outlives the bus at exit, so it must not end the process
// when the bus goes.
inline pelta::testing::XvfbSession& DesktopSession() {
  static pelta::testing::XvfbSession session;
  static GDBusConnection* const shared_bus = [] {
    GDBusConnection* bus =
        session.ok() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
    if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
  }();
  (void)shared_bus;
  return session;
}

// Iterates the default main context (the calling thread acts as the UI
// thread) until `done` holds or `timeout` passes; returns `done()`.
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds timeout = kBusWait);

// A client of the session bus on its own connection, dispatched on the
// default main context like the tray itself.
class TestPanel {
 public:
  TestPanel();
  ~TestPanel();
  TestPanel(const TestPanel&) = delete;
  TestPanel& operator=(const TestPanel&) = delete;

  // Starts a StatusNotifierWatcher on a connection of its own and waits
  // until it owns its name. StopWatcher() closes that connection.
  void StartWatcher();
  void StopWatcher();
  // Services registered with the current watcher, in order.
  const std::vector<std::string>& registrations() const {
    static const std::vector<std::string> kNone;
    return watcher_host_ ? watcher_host_->registrations() : kNone;
  }

  // Calls `method` and waits for the answer; null on error (then `error`
  // holds it when given).
  GVariantPtr Call(const std::string& service, const std::string& path,
                   const std::string& interface, const std::string& method, GVariant* parameters,
                   GErrorPtr* error = nullptr);
  // One property of the item at `service`; null when it can't be read.
  GVariantPtr ItemProperty(const std::string& service, const std::string& name);

  // Counts the signals `signal` of the StatusNotifierItem interface.
  int signal_count(const std::string& signal) const;

 private:
  GObjectPtr<GDBusConnection> client_;
  GObjectPtr<GDBusConnection> watcher_;
  std::unique_ptr<SniTestWatcher> watcher_host_;
  guint signal_subscription_ = 0;
  std::vector<std::string> signals_;
};

// The top-level items of the dbusmenu at `service`.
std::vector<MenuEntry> MenuLayout(TestPanel& panel, const std::string& service);

}  // namespace pelta::platform::gtk::testing
