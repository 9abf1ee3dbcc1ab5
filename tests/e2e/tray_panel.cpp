// e2e_tray_panel: the panel side of the tray for the end-to-end tests, on
// the session bus of $DBUS_SESSION_BUS_ADDRESS.
//   e2e_tray_panel watch FILE
//     runs a StatusNotifierWatcher until SIGTERM or SIGINT: creates FILE
//     (empty) once it owns its name, then appends each registered service
//     as one line.
//   e2e_tray_panel click SERVICE LABEL
//     clicks the top-level menu item labelled LABEL of the item at SERVICE
//     the way a panel does (dbusmenu Event "clicked").
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ptr.h"
#include "support/sni_test_host.h"

namespace {

using pelta::platform::gtk::ErrorText;
using pelta::platform::gtk::GErrorPtr;
using pelta::platform::gtk::GObjectPtr;
using pelta::platform::gtk::GVariantPtr;
using pelta::platform::gtk::OutError;
namespace host = pelta::platform::gtk::testing;

constexpr int kUsageStatus = 2;
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

int Fail(const std::string& message) {
  std::fprintf(stderr, "e2e_tray_panel: %s\n", message.c_str());
  return 1;
}

bool AppendLine(const std::string& path, const std::string& line) {
  FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return false;
  const bool written = std::fprintf(file, "%s", line.c_str()) >= 0;
  return std::fclose(file) == 0 && written;
}

int Watch(GDBusConnection* bus, const std::string& path) {
  std::string error;
  auto watcher = host::SniTestWatcher::Start(
      bus, [&path](const std::string& service) { AppendLine(path, service + "\n"); }, &error);
  if (!watcher) return Fail("can't export the watcher: " + error);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  for (int signal_number : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop);
  }
  // A watcher that never gets its name shows as FILE never appearing.
  while (!watcher->owned()) g_main_context_iteration(nullptr, TRUE);
  if (!AppendLine(path, "")) return Fail("can't write " + path);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}

int Click(GDBusConnection* bus, const std::string& service, const std::string& label) {
  GErrorPtr error;
  GVariantPtr layout(g_dbus_connection_call_sync(
      bus, service.c_str(), kMenuPath, kMenuInterface, "GetLayout", host::MenuLayoutRequest(),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OutError(error)));
  if (!layout) return Fail(std::string("GetLayout failed: ") + ErrorText(error));
  for (const host::MenuEntry& entry : host::ParseMenuLayout(layout.get())) {
    if (entry.label != label) continue;
    GVariantPtr answer(g_dbus_connection_call_sync(
        bus, service.c_str(), kMenuPath, kMenuInterface, "Event", host::MenuClickEvent(entry.id),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OutError(error)));
    if (!answer) return Fail(std::string("Event failed: ") + ErrorText(error));
    return 0;
  }
  return Fail("no menu item labelled \"" + label + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "watch" && argc == 3) || (mode == "click" && argc == 4))) {
    std::fputs("usage: e2e_tray_panel watch FILE | click SERVICE LABEL\n", stderr);
    return kUsageStatus;
  }
  GErrorPtr error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, OutError(error)));
  if (!bus) return Fail(std::string("no session bus: ") + ErrorText(error));
  return mode == "watch" ? Watch(bus.get(), argv[2]) : Click(bus.get(), argv[2], argv[3]);
}
