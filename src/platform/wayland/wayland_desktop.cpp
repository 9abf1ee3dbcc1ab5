// WaylandDesktop: toplevel and output tracking, process facts.
#include "platform/wayland/wayland_desktop.h"

#include <wayland-client.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "platform/linux/process_facts.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace pelta::platform::wayland {

namespace {

// Keeps live lists of windows and outputs from compositor events and answers window and monitor
// queries from them. Create binds the globals, attaches the listeners and makes two round trips on
// the calling thread before the dispatch thread takes over. From then on the toplevel handlers
// update the map under mutex_ and the window queries read it under the same lock, copying entries
// out first where sway has to be asked as well. Handlers find an entry by its proxy, while callers
// refer to it by the numeric id that keys the map.
constexpr std::uint32_t kSeatVersion = 1;
constexpr std::uint32_t kToplevelManagerVersion = 2;
constexpr std::uint32_t kOutputVersion = 2;
constexpr std::uint32_t kXdgOutputManagerVersion = 1;
constexpr std::uint32_t kBaseDpi = 96;
constexpr std::string_view kPlasmaShellAppId = "org.kde.plasmashell";

using Toplevel = WaylandDesktop::Toplevel;
using Output = WaylandDesktop::Output;

// Horizontal plus vertical distance from p to the nearest pixel of r, 0 when p is inside. The
// right and bottom edges are exclusive: with x = 0 and width = 100, p.x = 99 gives 0 and p.x = 100
// gives 1.
int distance_to(const Rect& r, Point p) {
  const int dx = p.x < r.x ? r.x - p.x : (p.x >= r.x + r.width ? p.x - (r.x + r.width - 1) : 0);
  const int dy = p.y < r.y ? r.y - p.y : (p.y >= r.y + r.height ? p.y - (r.y + r.height - 1) : 0);
  return dx + dy;
}

}  // namespace

// The protocol handlers, with access to the desktop's lists. Each runs on
// "wl-toplevels" (or on the creating thread before it starts) and takes
// the lock itself.
struct ToplevelEvents {
  using Handle = zwlr_foreign_toplevel_handle_v1;

  // Searches by proxy because events carry the handle while the map is keyed by id. The caller
  // must hold mutex_ and use the pointer only while holding it; nullptr means the handle has no
  // entry, and the handlers then ignore the event.
  static Toplevel* find(WaylandDesktop* self, Handle* handle) {
    for (auto& [id, t] : self->toplevels_) {
      if (t.handle == reinterpret_cast<wl_proxy*>(handle)) return &t;
    }
    return nullptr;
  }
  static void title(void* data, Handle* h, const char* text) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    // The assignment copies text, which libwayland keeps only until the handler returns.
    if (Toplevel* t = find(self, h)) t->title = text;
  }
  static void app_id(void* data, Handle* h, const char* text) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    if (Toplevel* t = find(self, h)) t->app_id = text;
  }
  static void output_enter(void* data, Handle* h, wl_output* output) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    // Outputs stay in the order the window entered them; monitor_of_window uses the front one.
    if (Toplevel* t = find(self, h)) t->outputs.push_back(reinterpret_cast<wl_proxy*>(output));
  }
  static void output_leave(void* data, Handle* h, wl_output* output) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    if (Toplevel* t = find(self, h)) std::erase(t->outputs, reinterpret_cast<wl_proxy*>(output));
  }
  // The array lists every state that holds now, so a missing activated entry means the window is
  // no longer active. The result waits in pending_activated until done applies it.
  static void state(void* data, Handle* h, wl_array* states) {
    auto* self = static_cast<WaylandDesktop*>(data);
    bool activated = false;
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    // A wl_array's size is in bytes: 8 bytes hold two states.
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
      if (begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
    }
    std::lock_guard lock(self->mutex_);
    if (Toplevel* t = find(self, h)) t->pending_activated = activated;
  }
  // Ends a batch of events and makes the pending activation visible to foreground_window. Titles,
  // app ids and outputs don't wait for it; their handlers store them at once.
  static void done(void* data, Handle* h) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    if (Toplevel* t = find(self, h)) t->activated = t->pending_activated;
  }
  // Drops the entry together with its proxy, so the destructor can't destroy the handle a second
  // time. The erase invalidates the iterator, which is why the loop returns right after it.
  static void closed(void* data, Handle* h) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    for (auto it = self->toplevels_.begin(); it != self->toplevels_.end(); ++it) {
      if (it->second.handle != reinterpret_cast<wl_proxy*>(h)) continue;
      zwlr_foreign_toplevel_handle_v1_destroy(h);
      self->toplevels_.erase(it);
      return;
    }
  }
  static void new_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, Handle* h) {
    // The last slot, the parent event, may be null: that event came with version 3 of the
    // protocol, and the manager is bound at version 2 at most.
    static const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
        title, app_id, output_enter, output_leave, state, done, closed, nullptr};
    auto* self = static_cast<WaylandDesktop*>(data);
    {
      std::lock_guard lock(self->mutex_);
      Toplevel t;
      t.handle = reinterpret_cast<wl_proxy*>(h);
      self->toplevels_.emplace(self->next_id_++, std::move(t));
    }
    // Events for the new handle are dispatched only after this handler returns, so none is missed,
    // and the entry they look up is already in the map.
    zwlr_foreign_toplevel_handle_v1_add_listener(h, &kHandleListener, self);
  }
  static void finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    auto* self = static_cast<WaylandDesktop*>(data);
    std::lock_guard lock(self->mutex_);
    self->manager_ = nullptr;  // the compositor destroyed it
  }

  static Output* output_of(void* data) { return static_cast<Output*>(data); }
  static void geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t) {}
  // The zero-width test keeps a mode from replacing a logical size that came earlier. logical_size
  // has no such test, so it wins whichever of the two events arrives first.
  static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
                   std::int32_t) {
    // Until xdg_output says otherwise, the current mode is the size.
    if ((flags & WL_OUTPUT_MODE_CURRENT) && output_of(data)->bounds.width == 0) {
      output_of(data)->bounds.width = w;
      output_of(data)->bounds.height = h;
    }
  }
  static void output_done(void*, wl_output*) {}
  static void scale(void* data, wl_output*, std::int32_t factor) {
    output_of(data)->scale = factor;
  }
  static void logical_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    output_of(data)->bounds.x = x;
    output_of(data)->bounds.y = y;
  }
  static void logical_size(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
    output_of(data)->bounds.width = w;
    output_of(data)->bounds.height = h;
  }
  static void xdg_done(void*, zxdg_output_v1*) {}
};

Result<std::unique_ptr<WaylandDesktop>> WaylandDesktop::Create(const std::string& display,
                                                               std::optional<sway::SwayIpc> sway,
                                                               WindowList list) {
  static const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
      ToplevelEvents::new_toplevel, ToplevelEvents::finished};
  // The two null slots are the name and description events, which exist from version 4 on; outputs
  // are bound at version 2 at most.
  static const wl_output_listener kOutputListener = {ToplevelEvents::geometry,
                                                     ToplevelEvents::mode,
                                                     ToplevelEvents::output_done,
                                                     ToplevelEvents::scale,
                                                     nullptr,
                                                     nullptr};
  // Here too the null slots are name and description, which a manager bound at version 1 does not
  // send.
  static const zxdg_output_v1_listener kXdgOutputListener = {
      ToplevelEvents::logical_position, ToplevelEvents::logical_size, ToplevelEvents::xdg_done,
      nullptr, nullptr};
  auto conn = WaylandConnection::Open(display);
  if (!conn.ok()) return conn.error();
  // Owned from here on, so every later error return runs the destructor and releases what has been
  // bound so far.
  std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop(std::move(*conn), std::move(sway)));
  WaylandDesktop* self = desktop.get();
  WaylandConnection& c = *self->conn_;
  self->seat_ = c.bind(wl_seat_interface, kSeatVersion);
  self->xdg_manager_ = c.bind(zxdg_output_manager_v1_interface, kXdgOutputManagerVersion);
  if (list == WindowList::kForeignToplevels) {
    self->manager_ = c.bind(zwlr_foreign_toplevel_manager_v1_interface, kToplevelManagerVersion);
  }
  // When kForeignToplevels is asked for but the compositor lacks the manager, neither branch runs
  // and the window list stays empty; there is no fallback to KWin's list.
  if (self->manager_) {
    zwlr_foreign_toplevel_manager_v1_add_listener(
        reinterpret_cast<zwlr_foreign_toplevel_manager_v1*>(self->manager_), &kManagerListener,
        self);
  } else if (list == WindowList::kPlasmaWindows) {
    self->bind_plasma_windows();
  }
  // Walks the globals directly because bind stops at the first match, and each wl_output global is
  // a separate monitor.
  for (const Global& g : c.globals()) {
    if (g.interface != wl_output_interface.name) continue;
    auto out = std::make_unique<Output>();
    out->output = static_cast<wl_proxy*>(wl_registry_bind(
        c.registry(), g.name, &wl_output_interface, std::min(g.version, kOutputVersion)));
    // The listeners keep this raw pointer. It stays valid when outputs_ grows, since the vector
    // holds unique_ptrs and the Output itself never moves.
    wl_output_add_listener(reinterpret_cast<wl_output*>(out->output), &kOutputListener, out.get());
    if (self->xdg_manager_) {
      out->xdg = reinterpret_cast<wl_proxy*>(zxdg_output_manager_v1_get_xdg_output(
          reinterpret_cast<zxdg_output_manager_v1*>(self->xdg_manager_),
          reinterpret_cast<wl_output*>(out->output)));
      zxdg_output_v1_add_listener(reinterpret_cast<zxdg_output_v1*>(out->xdg), &kXdgOutputListener,
                                  out.get());
    }
    self->outputs_.push_back(std::move(out));
  }
  // Two round trips: the globals' first events, then the toplevels' details.
  if (wl_display_roundtrip(c.display()) < 0 || wl_display_roundtrip(c.display()) < 0) {
    return MakeError("the Wayland compositor closed the connection");
  }
  // Started last, so the round trips above and the thread never dispatch events at the same time.
  if (!self->thread_.start(c.display(), "wl-toplevels", nullptr)) {
    return MakeError("cannot start the window-list thread");
  }
  return desktop;
}

WaylandDesktop::WaylandDesktop(std::unique_ptr<WaylandConnection> conn,
                               std::optional<sway::SwayIpc> sway)
    : conn_(std::move(conn)), sway_(std::move(sway)) {}

WaylandDesktop::~WaylandDesktop() {
  // Stopping the thread first means no handler can touch the lists below, which are walked without
  // the lock. The proxies must go in this body because conn_, destroyed after it, disconnects the
  // display they belong to.
  thread_.stop();
  for (auto& [id, t] : toplevels_) {
    if (t.plasma) {
      destroy_plasma_window(t.handle);
    } else {
      zwlr_foreign_toplevel_handle_v1_destroy(
          reinterpret_cast<zwlr_foreign_toplevel_handle_v1*>(t.handle));
    }
  }
  if (plasma_) wl_proxy_destroy(plasma_);
  for (auto& out : outputs_) {
    if (out->xdg) zxdg_output_v1_destroy(reinterpret_cast<zxdg_output_v1*>(out->xdg));
    wl_proxy_destroy(out->output);
  }
  if (xdg_manager_) {
    zxdg_output_manager_v1_destroy(reinterpret_cast<zxdg_output_manager_v1*>(xdg_manager_));
  }
  if (manager_) wl_proxy_destroy(manager_);
  if (seat_) wl_proxy_destroy(seat_);
}

// Each window's done commits on its own, so during a focus change two entries, or none, may be
// marked active for a moment. With two, the lower id wins because the map is ordered by id.
WindowId WaylandDesktop::foreground_window() {
  std::lock_guard lock(mutex_);
  for (const auto& [id, t] : toplevels_) {
    if (t.activated) return id;
  }
  return kNoWindow;
}

// True means the request was sent, not that the compositor moved the focus.
bool WaylandDesktop::set_foreground_window(WindowId window) {
  {
    std::lock_guard lock(mutex_);
    auto it = toplevels_.find(window);
    if (it == toplevels_.end()) return false;
    // Only the wlr request names a seat, so a missing seat fails that branch but not KWin's
    // windows.
    if (it->second.plasma) {
      activate_plasma_window(it->second.handle);
    } else if (!seat_) {
      return false;
    } else {
      zwlr_foreign_toplevel_handle_v1_activate(
          reinterpret_cast<zwlr_foreign_toplevel_handle_v1*>(it->second.handle),
          reinterpret_cast<wl_seat*>(seat_));
    }
  }
  // Requests sit in a client-side buffer until a flush, so the activation is pushed out now.
  wl_display_flush(conn_->display());
  return true;
}

bool WaylandDesktop::is_window(WindowId window) {
  std::lock_guard lock(mutex_);
  return toplevels_.contains(window);
}

bool WaylandDesktop::is_hung(WindowId) { return false; }

bool WaylandDesktop::is_shell_window(WindowId window) {
  // KDE Plasma's desktop and panels are windows of its shell program,
  // which KWin's list names like any other.
  std::lock_guard lock(mutex_);
  auto it = toplevels_.find(window);
  return it != toplevels_.end() && it->second.app_id == kPlasmaShellAppId;
}

ProcessId WaylandDesktop::pid_from_tree(const Toplevel& toplevel,
                                        const std::vector<sway::SwayWindow>& windows) const {
  // The toplevel protocol names no pid: the tree's window with the same
  // app id and title is it; among several alike, the focused one when
  // this is the active window.
  ProcessId found = 0;
  // Counts the matches so that an ambiguous result becomes 0 instead of a guess. Two windows of
  // one app, both titled "Untitled", give matches == 2 and so 0, unless the toplevel is active and
  // one of them is focused; that one's pid is returned at once.
  int matches = 0;
  for (const sway::SwayWindow& w : windows) {
    if (w.app_id != toplevel.app_id || w.title != toplevel.title) continue;
    if (toplevel.activated && w.focused) return w.pid;
    found = w.pid;
    ++matches;
  }
  return matches == 1 ? found : 0;
}

WindowFacts WaylandDesktop::window_facts(WindowId window) {
  // Works on a copy so that mutex_ is not held while sway is asked and the process is looked up,
  // which would block the event handlers. An unknown id gives empty facts.
  Toplevel copy;
  {
    std::lock_guard lock(mutex_);
    auto it = toplevels_.find(window);
    if (it == toplevels_.end()) return {};
    copy = it->second;
  }
  WindowFacts facts{.pid = copy.pid, .class_name = copy.app_id, .title = copy.title};
  if (facts.pid == 0 && sway_) {
    if (auto windows = sway_->windows(); windows.ok()) facts.pid = pid_from_tree(copy, *windows);
  }
  return with_process_facts(std::move(facts));
}

std::vector<WindowInfo> WaylandDesktop::top_level_windows() {
  std::vector<std::pair<WindowId, Toplevel>> list;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, t] : toplevels_) list.emplace_back(id, t);
  }
  // No stacking order is published: the active window first, then the
  // others from the newest.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    // With ids 1, 2 and 3 and window 2 active, the order is 2, 3, 1. A higher id is newer because
    // next_id_ only grows.
    if (a.second.activated != b.second.activated) return a.second.activated;
    return a.first > b.first;
  });
  // One read serves the whole list. If it fails the tree stays empty, and windows without a pid of
  // their own get 0.
  std::vector<sway::SwayWindow> tree;
  if (sway_) {
    if (auto windows = sway_->windows(); windows.ok()) tree = std::move(*windows);
  }
  std::vector<WindowInfo> out;
  for (const auto& [id, t] : list) {
    out.push_back(
        {id, t.pid != 0 ? t.pid : pid_from_tree(t, tree), true, false, t.title, t.app_id});
  }
  return out;
}

std::vector<MonitorInfo> WaylandDesktop::monitors() {
  std::vector<MonitorInfo> out;
  for (const auto& o : outputs_) {
    // An output whose size has not arrived, or is not positive, is left out.
    if (o->bounds.width <= 0 || o->bounds.height <= 0) continue;
    // A scale of 2 gives 96 * 2 = 192 dpi.
    out.push_back({o->bounds, o->bounds, kBaseDpi * static_cast<std::uint32_t>(o->scale)});
  }
  return out;
}

std::optional<MonitorInfo> WaylandDesktop::monitor_of_window(WindowId window) {
  std::unique_lock lock(mutex_);
  auto it = toplevels_.find(window);
  if (it != toplevels_.end() && it->second.outputs.empty() && it->second.geometry.width > 0) {
    // KWin's list names no output: the one nearest the window's centre.
    const Rect& g = it->second.geometry;
    lock.unlock();
    return monitor_of_point({g.x + g.width / 2, g.y + g.height / 2});
  }
  if (it != toplevels_.end() && !it->second.outputs.empty()) {
    for (const auto& o : outputs_) {
      if (o->output == it->second.outputs.front() && o->bounds.width > 0) {
        return MonitorInfo{o->bounds, o->bounds, kBaseDpi * static_cast<std::uint32_t>(o->scale)};
      }
    }
  }
  // An unknown window, or one whose output has no size, gets the first monitor listed; nullopt is
  // left for when there are no usable monitors.
  const auto all = monitors();
  if (all.empty()) return std::nullopt;
  return all.front();
}

// A monitor containing the point has distance 0 and wins; a point in a gap goes to the nearest
// one, and ties go to the first listed. The empty check must come first, since min_element would
// return an end iterator that can't be dereferenced.
std::optional<MonitorInfo> WaylandDesktop::monitor_of_point(Point point) {
  std::lock_guard lock(mutex_);
  const auto all = monitors();
  if (all.empty()) return std::nullopt;
  return *std::min_element(all.begin(), all.end(), [&](const auto& a, const auto& b) {
    return distance_to(a.bounds, point) < distance_to(b.bounds, point);
  });
}

std::optional<Point> WaylandDesktop::cursor_position() { return std::nullopt; }

std::string WaylandDesktop::toplevel_protocol() const {
  if (manager_) return "zwlr_foreign_toplevel_manager_v1";
  if (plasma_) return "org_kde_plasma_window_management";
  return "";
}

bool WaylandDesktop::on_kwin() const { return conn_->has("kde_output_device_v2"); }

}  // namespace pelta::platform::wayland
