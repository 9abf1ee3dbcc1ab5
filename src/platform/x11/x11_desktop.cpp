// X11Desktop: EWMH, X-Resource, RandR and /proc queries.
#include "platform/x11/x11_desktop.h"

#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/res.h>

#include <algorithm>
#include <sstream>

#include "platform/linux/proc_info.h"
#include "platform/linux/process_facts.h"
#include "rich/unicode_text.h"

namespace pelta::platform::x11 {

namespace {

// An application that does not answer _NET_WM_PING within this time is hung.
// A busy program (loading a file, a garbage collection) answers late but
// answers; the wait ends as soon as the answer arrives.
constexpr std::chrono::milliseconds kPingDeadline{2000};
// How long a server-time request may take before the focus request goes
// out with the time unknown.
constexpr std::chrono::milliseconds kServerTimeDeadline{300};
constexpr std::size_t kMaxPropertyBytes = 1 << 20;

int distance_to(const Rect& r, Point p) {
  const int dx = p.x < r.x ? r.x - p.x : (p.x >= r.x + r.width ? p.x - (r.x + r.width - 1) : 0);
  const int dy = p.y < r.y ? r.y - p.y : (p.y >= r.y + r.height ? p.y - (r.y + r.height - 1) : 0);
  return dx + dy;
}

}  // namespace

Result<std::unique_ptr<X11Desktop>> X11Desktop::Create(const std::string& display) {
  auto conn = XConnection::Open(display);
  if (!conn.ok()) return conn.error();
  return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(*conn)));
}

X11Desktop::X11Desktop(std::unique_ptr<XConnection> conn) : conn_(std::move(conn)) {
  time_window_ = conn_->create_hidden_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
}

WindowId X11Desktop::foreground_window() {
  std::lock_guard lock(mutex_);
  auto value = conn_->get_property(conn_->root(), conn_->atom("_NET_ACTIVE_WINDOW"), 4);
  if (!value || value->bytes.size() < 4) return kNoWindow;
  return value->as_u32().front();
}

bool X11Desktop::set_foreground_window(WindowId window) {
  std::lock_guard lock(mutex_);
  if (window == kNoWindow) return false;
  ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      conn_->get(), xcb_get_window_attributes(conn_->get(), static_cast<xcb_window_t>(window)),
      nullptr));
  if (!attributes) return false;
  // Source 2 (a pager) with a current timestamp: window managers honour it
  // without their focus-stealing prevention.
  const xcb_timestamp_t time =
      conn_->server_time(time_window_, std::chrono::steady_clock::now() + kServerTimeDeadline);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = conn_->atom("_NET_ACTIVE_WINDOW");
  message.data.data32[0] = 2;
  message.data.data32[1] = time;
  message.data.data32[2] = 0;
  xcb_send_event(conn_->get(), 0, conn_->root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  conn_->flush();
  return true;
}

bool X11Desktop::is_window(WindowId window) {
  if (window == kNoWindow || window > UINT32_MAX) return false;
  std::lock_guard lock(mutex_);
  ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      conn_->get(), xcb_get_window_attributes(conn_->get(), static_cast<xcb_window_t>(window)),
      nullptr));
  return attributes != nullptr;
}

bool X11Desktop::is_hung(WindowId window) {
  std::lock_guard lock(mutex_);
  const auto w = static_cast<xcb_window_t>(window);
  auto protocols = conn_->get_property(w, conn_->atom("WM_PROTOCOLS"), 256);
  const xcb_atom_t ping = conn_->atom("_NET_WM_PING");
  if (!protocols) return false;
  const auto list = protocols->as_u32();
  if (std::find(list.begin(), list.end(), ping) == list.end()) return false;
  // The application answers by sending the message back to the root window,
  // which only clients selecting SubstructureNotify on the root see.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn_->get(), conn_->root(), XCB_CW_EVENT_MASK, &mask);
  static std::uint32_t serial = 1;
  const std::uint32_t token = ++serial;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = w;
  message.type = conn_->atom("WM_PROTOCOLS");
  message.data.data32[0] = ping;
  message.data.data32[1] = token;  // stands in for the timestamp; echoed back
  message.data.data32[2] = w;
  xcb_send_event(conn_->get(), 0, w, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  conn_->flush();
  EventPtr pong = conn_->wait_for(std::chrono::steady_clock::now() + kPingDeadline,
                                  [&](xcb_generic_event_t* e) {
                                    if (event_type(e) != XCB_CLIENT_MESSAGE) return false;
                                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                                    return m->data.data32[0] == ping && m->data.data32[1] == token;
                                  });
  const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(conn_->get(), conn_->root(), XCB_CW_EVENT_MASK, &none);
  while (conn_->poll_event()) {
  }
  return pong == nullptr;
}

xcb_get_property_cookie_t X11Desktop::ask_window_types(xcb_window_t window) {
  return conn_->ask_property(window, conn_->atom("_NET_WM_WINDOW_TYPE"), 256);
}

std::vector<std::string> X11Desktop::window_types(xcb_window_t window) {
  std::vector<std::string> types;
  auto value = conn_->property_reply(ask_window_types(window));
  if (!value) return types;
  for (std::uint32_t atom : value->as_u32()) types.push_back(conn_->atom_name(atom));
  return types;
}

bool X11Desktop::is_shell_type(const std::vector<std::string>& types) {
  for (const std::string& type : types) {
    if (type == "_NET_WM_WINDOW_TYPE_DESKTOP" || type == "_NET_WM_WINDOW_TYPE_DOCK") return true;
  }
  return false;
}

bool X11Desktop::is_shell_window(WindowId window) {
  std::lock_guard lock(mutex_);
  return is_shell_type(window_types(static_cast<xcb_window_t>(window)));
}

std::string X11Desktop::title(xcb_window_t window) {
  if (auto name = conn_->get_property(window, conn_->atom("_NET_WM_NAME"), 4096)) {
    return rich::utf8_lossy(name->bytes);
  }
  if (auto legacy = conn_->get_property(window, XCB_ATOM_WM_NAME, 4096)) {
    return rich::utf8_lossy(legacy->bytes);
  }
  return {};
}

std::vector<std::string> X11Desktop::wm_class_strings(const std::optional<PropertyValue>& value) {
  std::vector<std::string> names;
  if (!value) return names;
  std::string current;
  for (const std::uint8_t byte : value->bytes) {
    if (byte == 0) {
      names.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(byte));
    }
  }
  if (!current.empty()) names.push_back(std::move(current));  // no final zero
  return names;
}

std::string X11Desktop::class_of(const std::vector<std::string>& names) {
  // The class is the second string; a window that sets only one gives that.
  if (names.size() >= 2) return names[1];
  return names.empty() ? std::string() : names[0];
}

WindowFacts X11Desktop::window_facts(WindowId window) {
  if (window == kNoWindow || window > UINT32_MAX) return {};
  const auto w = static_cast<xcb_window_t>(window);
  WindowFacts facts;
  {
    std::lock_guard lock(mutex_);
    // All requests first, then the answers: one round trip where the
    // questions one by one take five.
    const PidRequests pid = ask_pid(w);
    const xcb_get_property_cookie_t names = conn_->ask_property(w, XCB_ATOM_WM_CLASS, 1024);
    const xcb_get_property_cookie_t title =
        conn_->ask_property(w, conn_->atom("_NET_WM_NAME"), 4096);
    const xcb_get_property_cookie_t legacy_title = conn_->ask_property(w, XCB_ATOM_WM_NAME, 4096);
    facts.pid = pid_reply(pid);
    const std::vector<std::string> strings = wm_class_strings(conn_->property_reply(names));
    if (!strings.empty()) facts.instance = strings[0];
    facts.class_name = class_of(strings);
    // _NET_WM_NAME, else WM_NAME.
    const std::optional<PropertyValue> name = conn_->property_reply(title);
    const std::optional<PropertyValue> legacy = conn_->property_reply(legacy_title);
    if (name) {
      facts.title = rich::utf8_lossy(name->bytes);
    } else if (legacy) {
      facts.title = rich::utf8_lossy(legacy->bytes);
    }
  }
  return with_process_facts(std::move(facts));
}

ProcessId X11Desktop::resolve_pid(xcb_window_t window) { return pid_reply(ask_pid(window)); }

X11Desktop::PidRequests X11Desktop::ask_pid(xcb_window_t window) {
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  // The claim is asked for at once too, so a window without an answer from
  // the server costs no second round trip.
  return {xcb_res_query_client_ids(conn_->get(), 1, &spec),
          conn_->ask_property(window, conn_->atom("_NET_WM_PID"), 4)};
}

ProcessId X11Desktop::pid_reply(const PidRequests& asked) {
  // The X-Resource extension knows the pid of the local client that made the
  // window; the server took it from the socket, so the client cannot lie.
  ReplyPtr<xcb_res_query_client_ids_reply_t> ids(
      xcb_res_query_client_ids_reply(conn_->get(), asked.ids, nullptr));
  const std::optional<PropertyValue> value = conn_->property_reply(asked.claim);
  if (ids) {
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          xcb_res_client_id_value_value_length(it.data) >= 1) {
        if (const ProcessId pid = *xcb_res_client_id_value_value(it.data); pid != 0) return pid;
      }
    }
  }
  // _NET_WM_PID is written by the client itself: a sandboxed app writes its
  // pid inside the sandbox, a remote one a pid of another machine. Only a
  // process of this user that exists here is taken at its word.
  if (!value || value->bytes.size() != 4) return 0;
  const ProcessId claimed = value->as_u32().front();
  if (!process_exists(kProcRoot, claimed)) return 0;
  if (process_effective_uid(kProcRoot, claimed) != ::geteuid()) return 0;
  return claimed;
}

std::vector<WindowInfo> X11Desktop::top_level_windows() {
  std::lock_guard lock(mutex_);
  std::vector<WindowInfo> out;
  auto list = conn_->get_property(conn_->root(), conn_->atom("_NET_CLIENT_LIST_STACKING"),
                                  kMaxPropertyBytes);
  if (!list) return out;
  const auto windows = list->as_u32();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {  // topmost first
    const xcb_window_t w = *it;
    WindowInfo info;
    info.window = w;
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        conn_->get(), xcb_get_window_attributes(conn_->get(), w), nullptr));
    if (!attributes) continue;
    // A minimized window is unmapped but still an application's window.
    bool minimized = false;
    info.pid = resolve_pid(w);
    info.title = title(w);
    for (const std::string& type : window_types(w)) {
      if (info.class_name.empty()) info.class_name = type;
      if (type == "_NET_WM_WINDOW_TYPE_UTILITY" || type == "_NET_WM_WINDOW_TYPE_TOOLBAR") {
        info.tool_window = true;
      }
    }
    if (auto state = conn_->get_property(w, conn_->atom("_NET_WM_STATE"), 256)) {
      const auto states = state->as_u32();
      if (std::find(states.begin(), states.end(), conn_->atom("_NET_WM_STATE_SKIP_TASKBAR")) !=
          states.end()) {
        info.tool_window = true;
      }
      minimized = std::find(states.begin(), states.end(), conn_->atom("_NET_WM_STATE_HIDDEN")) !=
                  states.end();
    }
    info.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE || minimized;
    out.push_back(std::move(info));
  }
  return out;
}

std::uint32_t X11Desktop::dpi_of(const std::optional<PropertyValue>& resources) {
  // Xft.dpi from the resource database on the root window, else 96.
  if (!resources) return 96;
  std::istringstream lines(std::string(resources->bytes.begin(), resources->bytes.end()));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Xft.dpi:", 0) != 0) continue;
    try {
      const double value = std::stod(line.substr(8));
      if (value >= 24 && value <= 960) return static_cast<std::uint32_t>(value + 0.5);
    } catch (...) {
    }
  }
  return 96;
}

X11Desktop::MonitorRequests X11Desktop::ask_monitors() {
  return {conn_->ask_property(conn_->root(), XCB_ATOM_RESOURCE_MANAGER, 1 << 16),
          xcb_randr_get_monitors(conn_->get(), conn_->root(), 1),
          conn_->ask_property(conn_->root(), conn_->atom("_NET_WORKAREA"), 64)};
}

std::vector<MonitorInfo> X11Desktop::monitors_reply(const MonitorRequests& asked) {
  std::vector<MonitorInfo> out;
  const std::uint32_t scale_dpi = dpi_of(conn_->property_reply(asked.resources));
  ReplyPtr<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(conn_->get(), asked.monitors, nullptr));
  // Read before anything can return, so the answer is never left waiting.
  const std::optional<PropertyValue> area = conn_->property_reply(asked.work_area);
  if (reply) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
      const Rect bounds{it.data->x, it.data->y, it.data->width, it.data->height};
      out.push_back({bounds, bounds, scale_dpi});
    }
  }
  if (out.empty()) {
    const Rect whole{0, 0, conn_->screen()->width_in_pixels, conn_->screen()->height_in_pixels};
    out.push_back({whole, whole, scale_dpi});
  }
  // _NET_WORKAREA is one rectangle for the whole screen; each monitor's
  // work area is its intersection with it.
  if (area && area->bytes.size() >= 16) {
    const auto v = area->as_u32();
    const Rect work{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                    static_cast<int>(v[3])};
    for (MonitorInfo& m : out) {
      const int x1 = std::max(m.bounds.x, work.x);
      const int y1 = std::max(m.bounds.y, work.y);
      const int x2 = std::min(m.bounds.x + m.bounds.width, work.x + work.width);
      const int y2 = std::min(m.bounds.y + m.bounds.height, work.y + work.height);
      if (x2 > x1 && y2 > y1) m.work_area = Rect{x1, y1, x2 - x1, y2 - y1};
    }
  }
  return out;
}

std::optional<MonitorInfo> X11Desktop::monitor_of_point(Point point) {
  std::lock_guard lock(mutex_);
  return nearest_monitor(monitors_reply(ask_monitors()), point);
}

std::optional<MonitorInfo> X11Desktop::nearest_monitor(const std::vector<MonitorInfo>& all,
                                                       Point point) {
  auto best = std::min_element(all.begin(), all.end(), [&](const auto& a, const auto& b) {
    return distance_to(a.bounds, point) < distance_to(b.bounds, point);
  });
  if (best == all.end()) return std::nullopt;
  return *best;
}

std::optional<MonitorInfo> X11Desktop::monitor_of_window(WindowId window) {
  std::lock_guard lock(mutex_);
  const auto w = static_cast<xcb_window_t>(window);
  // The window's place and the monitors in one round trip.
  const xcb_get_geometry_cookie_t size = xcb_get_geometry(conn_->get(), w);
  const xcb_translate_coordinates_cookie_t place =
      xcb_translate_coordinates(conn_->get(), w, conn_->root(), 0, 0);
  const MonitorRequests asked = ask_monitors();
  ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn_->get(), size, nullptr));
  ReplyPtr<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(conn_->get(), place, nullptr));
  const std::vector<MonitorInfo> all = monitors_reply(asked);
  if (!geometry || !origin) return std::nullopt;
  return nearest_monitor(
      all, {origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2});
}

std::optional<Point> X11Desktop::cursor_position() {
  std::lock_guard lock(mutex_);
  ReplyPtr<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
      conn_->get(), xcb_query_pointer(conn_->get(), conn_->root()), nullptr));
  if (!pointer) return std::nullopt;
  return Point{pointer->root_x, pointer->root_y};
}

}  // namespace pelta::platform::x11
