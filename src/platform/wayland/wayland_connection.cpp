// WaylandConnection: connect, read the registry, bind globals.
#include "platform/wayland/wayland_connection.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace pelta::platform::wayland {

namespace {

// Opens a display connection, collects the globals the compositor announces and binds them on
// request. Open adds the registry listener and then makes one round trip, during which on_global
// fills the connection's list; has and bind only search that list. The callbacks get a pointer to
// the vector itself as their data, so it must stay in place as long as the registry lives.
void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  static_cast<std::vector<Global>*>(data)->push_back({name, interface, version});
}

// Matches on the numeric name, since several globals, such as two outputs, can share one
// interface.
void on_global_remove(void* data, wl_registry*, std::uint32_t name) {
  std::erase_if(*static_cast<std::vector<Global>*>(data),
                [name](const Global& g) { return g.name == name; });
}

const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace

Result<std::unique_ptr<WaylandConnection>> WaylandConnection::Open(const std::string& display) {
  wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (!d) {
    const char* env = std::getenv("WAYLAND_DISPLAY");
    const std::string name = !display.empty() ? display : env ? env : "wayland-0";
    return MakeError("cannot connect to the Wayland display " + name);
  }
  // The object owns d from here, so the error return below also disconnects.
  std::unique_ptr<WaylandConnection> conn(new WaylandConnection(d));
  conn->registry_ = wl_display_get_registry(d);
  wl_registry_add_listener(conn->registry_, &kRegistryListener, &conn->globals_);
  if (wl_display_roundtrip(d) < 0) return MakeError("the Wayland compositor closed the connection");
  return conn;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {}

WaylandConnection::~WaylandConnection() {
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

int WaylandConnection::fd() const { return wl_display_get_fd(display_); }

bool WaylandConnection::has(const std::string& interface) const {
  return std::any_of(globals_.begin(), globals_.end(),
                     [&](const Global& g) { return g.interface == interface; });
}

wl_proxy* WaylandConnection::bind(const wl_interface& interface, std::uint32_t max_version) const {
  for (const Global& g : globals_) {
    if (g.interface != interface.name) continue;
    // Version 4 with max_version 2 binds at 2; version 1 binds at 1, since asking for more than
    // was announced is a protocol error.
    const std::uint32_t version = std::min(g.version, max_version);
    return static_cast<wl_proxy*>(wl_registry_bind(registry_, g.name, &interface, version));
  }
  return nullptr;
}

}  // namespace pelta::platform::wayland
