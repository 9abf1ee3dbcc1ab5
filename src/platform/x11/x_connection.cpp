// XConnection: connecting, atoms, hidden windows, timestamps, properties
// and deadline-bounded event waits.
#include "platform/x11/x_connection.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace pelta::platform::x11 {

// Wraps one xcb connection: opening it, caching atoms, making hidden windows, reading properties
// and waiting for events. A search for one event puts the others it meets into kept_, which later
// reads empty before xcb's own queue, so they are still delivered in order. The atom caches are
// guarded by atoms_mutex_, but kept_ has no lock here, so events must be read by one thread at a
// time. Property reads are split into asking and replying so that several can share a round trip.
std::vector<std::uint32_t> PropertyValue::as_u32() const {
  std::vector<std::uint32_t> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

Result<std::unique_ptr<XConnection>> XConnection::Open(const std::string& display) {
  int screen_number = 0;
  // A null name makes xcb use the DISPLAY variable.
  xcb_connection_t* conn = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
  const std::string shown = display.empty() ? "$DISPLAY" : display;
  // xcb_connect reports failure through an error state on the object it returns, and that object
  // still has to be freed with xcb_disconnect.
  if (conn == nullptr || xcb_connection_has_error(conn)) {
    if (conn != nullptr) xcb_disconnect(conn);
    return MakeError("cannot connect to the X display " + shown);
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  // Steps to the screen the display name selected; rem reaches 0 if the server has fewer screens.
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(conn);
    return MakeError("the X display " + shown + " has no screen");
  }
  // it.data points into setup data owned by conn, so it is valid only until the disconnect.
  return std::unique_ptr<XConnection>(new XConnection(conn, it.data));
}

XConnection::~XConnection() { xcb_disconnect(conn_); }

xcb_atom_t XConnection::atom(std::string_view name) {
  {
    std::lock_guard lock(atoms_mutex_);
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  }
  // The lock is not held during the round trip. Two threads may ask for the same name, but the
  // server gives both the same atom and the second emplace changes nothing. The 0 asks the server
  // to create a missing atom.
  const auto cookie =
      xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(name.size()), name.data());
  ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookie, nullptr));
  // A failure is not cached, so the next call asks again.
  if (!reply) return XCB_ATOM_NONE;
  std::lock_guard lock(atoms_mutex_);
  atoms_.emplace(std::string(name), reply->atom);
  return reply->atom;
}

// Expects atoms_mutex_ to be held. A full cache is emptied as a whole, which bounds its size at
// the cost of asking for some names again.
void XConnection::remember_name(xcb_atom_t atom, std::string name) {
  if (names_.size() >= kMaxCachedAtomNames) names_.clear();
  names_.emplace(atom, std::move(name));
}

std::string XConnection::atom_name(xcb_atom_t atom) { return atom_names({atom}).front(); }

// Sends the requests for all unknown names first and collects the replies afterwards, outside the
// lock. Results keep the positions of the input, and a name that cannot be read stays empty.
std::vector<std::string> XConnection::atom_names(const std::vector<xcb_atom_t>& atoms) {
  std::vector<std::string> out(atoms.size());
  std::vector<std::pair<std::size_t, xcb_get_atom_name_cookie_t>> asked;
  {
    std::lock_guard lock(atoms_mutex_);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      if (auto it = names_.find(atoms[i]); it != names_.end()) {
        out[i] = it->second;
        continue;
      }
      // Atoms interned through atom() are known by name already, so a search by value saves a
      // request.
      auto own = std::find_if(atoms_.begin(), atoms_.end(),
                              [&](const auto& entry) { return entry.second == atoms[i]; });
      if (own != atoms_.end()) {
        out[i] = own->first;
        continue;
      }
      asked.emplace_back(i, xcb_get_atom_name(conn_, atoms[i]));
    }
  }
  for (const auto& [i, cookie] : asked) {
    ReplyPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(conn_, cookie, nullptr));
    if (!reply) continue;
    // The name in the reply is not null-terminated, so its length has to be passed.
    out[i].assign(xcb_get_atom_name_name(reply.get()),
                  static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
  }
  std::lock_guard lock(atoms_mutex_);
  for (const auto& [i, cookie] : asked) {
    // Failed lookups are left out of the cache so that they can be retried.
    if (!out[i].empty()) remember_name(atoms[i], out[i]);
  }
  return out;
}

std::size_t XConnection::cached_name_count() {
  std::lock_guard lock(atoms_mutex_);
  return names_.size();
}

xcb_atom_t XConnection::next_transfer_property() {
  // Atoms last as long as the server runs, so the names rotate: transfers 0 and 64 both use
  // _PELTA_TRANSFER_0.
  constexpr unsigned kTransferProperties = 64;
  return atom("_PELTA_TRANSFER_" + std::to_string(transfers_++ % kTransferProperties));
}

xcb_window_t XConnection::create_hidden_window(std::uint32_t event_mask) {
  const xcb_window_t window = xcb_generate_id(conn_);
  // The values must follow the order of the mask bits, where override-redirect comes before the
  // event mask. Override-redirect keeps window managers from handling the window.
  const std::uint32_t values[] = {1, event_mask};  // override-redirect, events
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, root(), -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_flush(conn_);
  return window;
}

void XConnection::destroy_window(xcb_window_t window) {
  xcb_destroy_window(conn_, window);
  xcb_flush(conn_);
}

// Appending zero bytes leaves the property as it was but still causes a PropertyNotify stamped
// with the server's time. The window must have property-change events selected, or the wait runs
// to its deadline. Returns 0 on timeout or a broken connection.
xcb_timestamp_t XConnection::server_time(xcb_window_t window, Deadline deadline) {
  const xcb_atom_t property = atom("_PELTA_TIMESTAMP");
  xcb_change_property(conn_, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_INTEGER, 8, 0,
                      nullptr);
  xcb_flush(conn_);
  EventPtr event = wait_for(deadline, [&](xcb_generic_event_t* e) {
    if (event_type(e) != XCB_PROPERTY_NOTIFY) return false;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(e);
    return notify->window == window && notify->atom == property;
  });
  if (!event) return 0;
  return reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
}

std::optional<PropertyValue> XConnection::get_property(xcb_window_t window, xcb_atom_t property,
                                                       std::size_t max_bytes, bool remove) {
  return property_reply(ask_property(window, property, max_bytes, remove));
}

xcb_get_property_cookie_t XConnection::ask_property(xcb_window_t window, xcb_atom_t property,
                                                    std::size_t max_bytes, bool remove) {
  // The protocol counts in 4-byte units, rounded up here: a limit of 10 bytes asks for 3 words, so
  // up to 12 bytes can come back.
  const std::uint32_t words = static_cast<std::uint32_t>((max_bytes + 3) / 4);
  // With remove set, the server deletes the property only if this read reaches the end of its
  // value.
  return xcb_get_property(conn_, remove ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                          words);
}

std::optional<PropertyValue> XConnection::property_reply(xcb_get_property_cookie_t cookie) {
  ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn_, cookie, nullptr));
  // Type none means the property does not exist. An existing but empty property is returned as a
  // value with no bytes.
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  PropertyValue value;
  value.type = reply->type;
  value.format = reply->format;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
  const int length = xcb_get_property_value_length(reply.get());
  value.bytes.assign(data, data + length);
  return value;
}

EventPtr XConnection::poll_event() {
  if (!kept_.empty()) {
    EventPtr event = std::move(kept_.front());
    kept_.erase(kept_.begin());
    return event;
  }
  return EventPtr(xcb_poll_for_event(conn_));
}

void XConnection::discard_events(const std::function<bool(xcb_generic_event_t*)>& match) {
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) kept_.emplace_back(event);
  // The line above first moves xcb's queued events into kept_, so matches from both places are
  // dropped and the rest stay in order.
  std::erase_if(kept_, [&](const EventPtr& event) { return match(event.get()); });
}

EventPtr XConnection::next_event(Deadline deadline) {
  for (;;) {
    if (EventPtr event = poll_event()) return event;
    if (broken()) return nullptr;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return nullptr;
    // Rounded up, because a remainder of 0.4 ms cut to 0 would make poll() return at once and the
    // loop spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd pfd{fd(), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(left));
  }
}

// Returns the first matching event, or null on timeout or a broken connection. The deadline is
// checked only when xcb's queue is empty, so an event that has already arrived is found even after
// it.
EventPtr XConnection::wait_for(Deadline deadline,
                               const std::function<bool(xcb_generic_event_t*)>& match) {
  std::vector<EventPtr> skipped;
  // Events already kept are looked at first, in order.
  std::vector<EventPtr> earlier = std::move(kept_);
  kept_.clear();
  EventPtr found;
  for (auto& event : earlier) {
    // Once a match is found, the remaining events are kept without being tested.
    if (!found && match(event.get())) {
      found = std::move(event);
    } else {
      skipped.push_back(std::move(event));
    }
  }
  while (!found) {
    EventPtr event(xcb_poll_for_event(conn_));
    if (event) {
      if (match(event.get())) {
        found = std::move(event);
      } else {
        skipped.push_back(std::move(event));
      }
      continue;
    }
    if (broken()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd pfd{fd(), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(left));
  }
  // Runs on failure too, so a timeout loses no events. It replaces kept_ outright, so match must
  // not read events from this connection itself.
  kept_ = std::move(skipped);
  return found;
}

}  // namespace pelta::platform::x11
