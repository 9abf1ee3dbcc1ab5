// The panel side of the tray protocol, for tests: a StatusNotifierWatcher
// that records the items registering with it, and the top-level items of a
// dbusmenu read from its GetLayout answer. No test framework: the tray's
// unit tests and the end-to-end panel program both use it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelta::platform::gtk::testing {

class SniTestWatcher {
 public:
  // Exports the watcher on `connection` (which it keeps) and asks for the
  // name org.kde.StatusNotifierWatcher; owned() turns true from the main
  // loop once the bus grants it. `on_registered` (may be empty) is called
  // with each registered service. Null with `error` set on failure.
  static std::unique_ptr<SniTestWatcher> Start(
      GDBusConnection* connection, std::function<void(const std::string&)> on_registered,
      std::string* error);
  // Gives up the name and the object.
  ~SniTestWatcher();
  SniTestWatcher(const SniTestWatcher&) = delete;
  SniTestWatcher& operator=(const SniTestWatcher&) = delete;

  bool owned() const { return owned_; }
  // Services registered, in order.
  const std::vector<std::string>& registrations() const { return registrations_; }

 private:
  explicit SniTestWatcher(GDBusConnection* connection) : connection_(connection) {}
  static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self);

  GDBusConnection* connection_;
  std::function<void(const std::string&)> on_registered_;
  guint object_ = 0;
  guint name_ = 0;
  bool owned_ = false;
  std::vector<std::string> registrations_;
};

// One item of an exported menu, as GetLayout describes it.
struct MenuEntry {
  int id = 0;
  std::string type;  // "" or "separator"
  std::string label;
  bool enabled = true;
};

// The arguments of a GetLayout call for the top level of the menu.
GVariant* MenuLayoutRequest();
// The top-level items of the answer `reply` to MenuLayoutRequest().
std::vector<MenuEntry> ParseMenuLayout(GVariant* reply);
// The arguments of the Event call a panel sends when item `id` is clicked.
GVariant* MenuClickEvent(int id);

}  // namespace pelta::platform::gtk::testing
