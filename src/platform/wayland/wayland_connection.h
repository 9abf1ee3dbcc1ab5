// WaylandConnection: one wl_display connection with the compositor's
// globals (name, interface, version) read at connect time, owned for its
// lifetime (RAII), and the bind helper the backend's parts share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

struct wl_display;
struct wl_registry;
struct wl_proxy;
struct wl_interface;

namespace pelta::platform::wayland {

struct Global {
  std::uint32_t name = 0;
  std::string interface;
  std::uint32_t version = 0;
};

class WaylandConnection {
 public:
  // Connects to `display` ("" uses $WAYLAND_DISPLAY) and lists the
  // globals. The error says what failed ("cannot connect to the Wayland
  // display wayland-1").
  static Result<std::unique_ptr<WaylandConnection>> Open(const std::string& display);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_; }
  wl_registry* registry() const { return registry_; }
  int fd() const;
  const std::vector<Global>& globals() const { return globals_; }
  // True iff the compositor announced `interface`.
  bool has(const std::string& interface) const;
  // Binds the first global of `interface` at min(its version,
  // `max_version`); nullptr when the compositor has none.
  wl_proxy* bind(const wl_interface& interface, std::uint32_t max_version) const;

 private:
  explicit WaylandConnection(wl_display* display);
  wl_display* display_;
  wl_registry* registry_ = nullptr;
  std::vector<Global> globals_;
};

// Owns one protocol object and destroys it with `destroy` (the
// interface's destructor request, or wl_proxy_destroy).
struct ProxyDeleter {
  void (*destroy)(wl_proxy*) = nullptr;
  void operator()(wl_proxy* proxy) const {
    if (proxy && destroy) destroy(proxy);
  }
};
using ProxyPtr = std::unique_ptr<wl_proxy, ProxyDeleter>;

}  // namespace pelta::platform::wayland
