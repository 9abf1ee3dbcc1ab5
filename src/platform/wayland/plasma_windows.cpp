// WaylandDesktop's window list on KWin: org_kde_plasma_window_management
// (granted through X-KDE-Wayland-Interfaces like fake input) names every
// window with its app id, title, state, geometry and pid.
#include <wayland-client.h>

#include <algorithm>

#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/wayland_desktop.h"

namespace pelta::platform::wayland {

namespace {

// Version 12: windows are announced by number (the uuid events of 13 on
// carry nothing more this port needs).
constexpr std::uint32_t kPlasmaWindowManagementVersion = 12;

using Toplevel = WaylandDesktop::Toplevel;
using Window = org_kde_plasma_window;

}  // namespace

// The protocol handlers, with access to the desktop's lists. Each runs on
// "wl-toplevels" (or on the creating thread before it starts) and takes
// the lock itself.
struct PlasmaWindowEvents {
  // Scans by proxy pointer, because toplevels_ is keyed by the port's own ids and not by handle.
  // The caller must hold mutex_ for as long as it uses the result, which points into the map. Null
  // means the window is not listed.
  static Toplevel* find(WaylandDesktop* self, Window* window) {
    for (auto& [id, t] : self->toplevels_) {
      if (t.handle == reinterpret_cast<wl_proxy*>(window)) return &t;
    }
    return nullptr;
  }
  // Lookup and change happen under one lock, so `apply` must not take mutex_ again. An event for a
  // window that is no longer listed is dropped.
  template <typename Apply>
  static void update(void* data, Window* window, Apply apply) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    if (Toplevel* t = find(self, window)) apply(*t);
  }

  static void title(void* data, Window* w, const char* text) {
    update(data, w, [&](Toplevel& t) { t.title = text; });
  }
  static void app_id(void* data, Window* w, const char* text) {
    update(data, w, [&](Toplevel& t) { t.app_id = text; });
  }
  static void state(void* data, Window* w, std::uint32_t flags) {
    update(data, w, [&](Toplevel& t) {
      // The event carries the whole state bitmask, so a report without the active bit clears the
      // flag; no other handler has to reset the window that lost focus.
      t.activated = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
    });
  }
  static void geometry(void* data, Window* w, std::int32_t x, std::int32_t y, std::uint32_t width,
                       std::uint32_t height) {
    update(data, w, [&](Toplevel& t) {
      t.geometry = {x, y, static_cast<int>(width), static_cast<int>(height)};
    });
  }
  static void pid(void* data, Window* w, std::uint32_t pid) {
    update(data, w, [&](Toplevel& t) { t.pid = static_cast<ProcessId>(pid); });
  }
  // Ends the window's life here: the proxy is destroyed while its entry still holds the pointer,
  // then the entry goes, both under one lock, so no other thread that locks mutex_ finds a dead
  // handle. The return right after erase() matters, since `it` is invalid from then on.
  static void unmapped(void* data, Window* w) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    for (auto it = self->toplevels_.begin(); it != self->toplevels_.end(); ++it) {
      if (it->second.handle != reinterpret_cast<wl_proxy*>(w)) continue;
      WaylandDesktop::destroy_plasma_window(it->second.handle);
      self->toplevels_.erase(it);
      return;
    }
  }
  // Events this port has no use for.
  static void text_ignored(void*, Window*, const char*) {}
  static void none_ignored(void*, Window*) {}
  static void number_ignored(void*, Window*, std::int32_t) {}
  static void parent_ignored(void*, Window*, Window*) {}
  static void menu_ignored(void*, Window*, const char*, const char*) {}

  static void window(void* data, org_kde_plasma_window_management* manager, std::uint32_t id) {
    // The slots are positional and must follow the event order of the protocol's listener struct.
    // Several handlers share a signature (title, app_id and text_ignored), so swapping them would
    // still compile. The table is static because libwayland keeps the pointer and not a copy.
    static const org_kde_plasma_window_listener kWindowListener = {
        title,        app_id,         state,        number_ignored, text_ignored, unmapped,
        none_ignored, parent_ignored, geometry,     none_ignored,   pid,          text_ignored,
        text_ignored, menu_ignored,   text_ignored, text_ignored,   text_ignored};
    auto* self = static_cast<WaylandDesktop*>(data);
    Window* w = org_kde_plasma_window_management_get_window(manager, id);
    {
      std::lock_guard lock(self->mutex_);
      Toplevel t;
      t.handle = reinterpret_cast<wl_proxy*>(w);
      t.plasma = true;
      // The entry goes in before the listener is attached, so the window's first title or state
      // event already finds it through update(). The key comes from next_id_; the compositor's
      // `id` serves only to request the proxy.
      self->toplevels_.emplace(self->next_id_++, std::move(t));
    }
    org_kde_plasma_window_add_listener(w, &kWindowListener, self);
  }
  static void show_desktop_ignored(void*, org_kde_plasma_window_management*, std::uint32_t) {}
  static void order_ignored(void*, org_kde_plasma_window_management*, wl_array*) {}
  static void uuids_ignored(void*, org_kde_plasma_window_management*, const char*) {}
  static void uuid_window_ignored(void*, org_kde_plasma_window_management*, std::uint32_t,
                                  const char*) {}
};

void WaylandDesktop::bind_plasma_windows() {
  static const org_kde_plasma_window_management_listener kManagerListener = {
      PlasmaWindowEvents::show_desktop_ignored, PlasmaWindowEvents::window,
      PlasmaWindowEvents::order_ignored, PlasmaWindowEvents::uuids_ignored,
      PlasmaWindowEvents::uuid_window_ignored};
  plasma_ = conn_->bind(org_kde_plasma_window_management_interface, kPlasmaWindowManagementVersion);
  // Without the global no listener is attached, so no window events arrive and this source adds
  // nothing to toplevels_.
  if (!plasma_) return;
  org_kde_plasma_window_management_add_listener(
      reinterpret_cast<org_kde_plasma_window_management*>(plasma_), &kManagerListener, this);
}

// The first flag is the mask of bits to change and the second their new values, so only the active
// bit is touched. The request is just queued on the connection; nothing here flushes it.
void WaylandDesktop::activate_plasma_window(wl_proxy* handle) {
  org_kde_plasma_window_set_state(reinterpret_cast<Window*>(handle),
                                  ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                  ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
}

// The handle is dead after this call, so the entry holding it has to be removed under the same
// lock, as unmapped() does.
void WaylandDesktop::destroy_plasma_window(wl_proxy* handle) {
  org_kde_plasma_window_destroy(reinterpret_cast<Window*>(handle));
}

}  // namespace pelta::platform::wayland
