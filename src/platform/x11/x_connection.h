// XConnection: one XCB connection to the X server with the helpers every
// X11 port shares: interned atoms, hidden windows, server timestamps,
// property reads and waiting for events with a deadline.
//
// Thread safety: XCB connections are thread-safe, but the event queue is
// not shared sensibly; each connection is driven by one thread at a time.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pelta::platform::x11 {

using Deadline = std::chrono::steady_clock::time_point;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using EventPtr = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;
template <typename T>
using ReplyPtr = std::unique_ptr<T, FreeDeleter>;

// The value of a window property: its type, item format (8/16/32) and raw
// bytes (32-bit items as 4 native-endian bytes each).
struct PropertyValue {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::uint8_t format = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> as_u32() const;
};

class XConnection {
 public:
  // Connects to `display` ("" = $DISPLAY). The error text names the display.
  static Result<std::unique_ptr<XConnection>> Open(const std::string& display);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  xcb_connection_t* get() const { return conn_; }
  xcb_window_t root() const { return screen_->root; }
  xcb_screen_t* screen() const { return screen_; }
  int fd() const { return xcb_get_file_descriptor(conn_); }
  bool broken() const { return xcb_connection_has_error(conn_) != 0; }
  void flush() { xcb_flush(conn_); }

  // The atom of `name`, interned once per connection (0 on failure).
  xcb_atom_t atom(std::string_view name);
  // The name of `atom`, or "" when unknown.
  std::string atom_name(xcb_atom_t atom);
  // The names of `atoms` in order ("" for unknown ones), asked for in one
  // pipelined batch rather than one round trip each.
  std::vector<std::string> atom_names(const std::vector<xcb_atom_t>& atoms);
  // How many names atom_name()/atom_names() learned are cached now.
  std::size_t cached_name_count();

  // A property for the next selection transfer, from a rotating set, so a
  // late answer to an earlier request that timed out never passes for the
  // answer to a new one.
  xcb_atom_t next_transfer_property();

  // Creates an unmapped 1×1 window that receives `event_mask`.
  xcb_window_t create_hidden_window(std::uint32_t event_mask);
  void destroy_window(xcb_window_t window);

  // A server timestamp taken by appending nothing to a property of
  // `window` (which must select XCB_EVENT_MASK_PROPERTY_CHANGE). Other
  // events seen meanwhile are kept for next_event(). 0 when the server did
  // not answer by `deadline`.
  xcb_timestamp_t server_time(xcb_window_t window, Deadline deadline);

  // Reads a whole property (up to `max_bytes`), optionally deleting it.
  std::optional<PropertyValue> get_property(xcb_window_t window, xcb_atom_t property,
                                            std::size_t max_bytes, bool remove = false);
  // get_property in two halves, so that several reads share one round
  // trip: ask_property sends the request, property_reply waits for its
  // answer (every cookie must be answered or discarded).
  xcb_get_property_cookie_t ask_property(xcb_window_t window, xcb_atom_t property,
                                         std::size_t max_bytes, bool remove = false);
  std::optional<PropertyValue> property_reply(xcb_get_property_cookie_t cookie);

  // The next event: first those kept by earlier waits, then the server's.
  // Null when `deadline` passed or the connection broke.
  EventPtr next_event(Deadline deadline);
  // The next event for which `match` is true; others are kept in order.
  EventPtr wait_for(Deadline deadline, const std::function<bool(xcb_generic_event_t*)>& match);
  // The next event without waiting, or null.
  EventPtr poll_event();
  // Drops every event received so far (kept or queued) for which `match`
  // is true; the others stay, in order.
  void discard_events(const std::function<bool(xcb_generic_event_t*)>& match);

 private:
  XConnection(xcb_connection_t* conn, xcb_screen_t* screen) : conn_(conn), screen_(screen) {}

  xcb_connection_t* conn_;
  xcb_screen_t* screen_;
  // Caches a name learned from the server (REQUIRES: atoms_mutex_ held).
  void remember_name(xcb_atom_t atom, std::string name);

  std::mutex atoms_mutex_;
  // Atoms this program interned: a fixed set of names (and the rotating
  // transfer properties), so it needs no bound.
  std::map<std::string, xcb_atom_t, std::less<>> atoms_;
  // Names of atoms other clients chose (TARGETS lists, window types):
  // bounded, as a hostile owner can list thousands of fresh atoms.
  std::map<xcb_atom_t, std::string> names_;
  std::vector<EventPtr> kept_;
  unsigned transfers_ = 0;
};

// Most names of foreign atoms kept by one connection; the cache starts
// over when full.
inline constexpr std::size_t kMaxCachedAtomNames = 4096;

// The response type of an event without the "sent by SendEvent" bit.
inline std::uint8_t event_type(const xcb_generic_event_t* event) {
  return event->response_type & 0x7F;
}

// True for an event another client made up with SendEvent. Notices only
// the server can originate (XFixes owner changes, SelectionClear) are
// ignored when they carry this bit: any client can send them to any window.
inline bool is_synthetic(const xcb_generic_event_t* event) {
  return (event->response_type & 0x80) != 0;
}

}  // namespace pelta::platform::x11
