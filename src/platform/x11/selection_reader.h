// Reading one target of a selection from its owner: the conversion request,
// the wait for the owner's answer with a deadline, INCR transfers, and a
// byte limit that is never buffered past.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

struct Conversion {
  enum class Kind {
    kData,      // `bytes` holds the whole value
    kTooLarge,  // larger than the limit; `size` is its size (or a lower bound)
    kRefused,   // the owner answered without data
    kTimedOut,  // the owner did not answer in time (busy)
  };
  Kind kind = Kind::kRefused;
  xcb_atom_t type = XCB_ATOM_NONE;
  std::size_t size = 0;
  std::vector<std::uint8_t> bytes;
};

// Asks the owner of `selection` to convert it to `target` into `property`
// of `requestor` (a window of `conn` selecting property changes), and
// collects the answer. `step` bounds the wait for the answer and for each
// INCR chunk. Data over `max_bytes` is counted but not kept.
Conversion convert_selection(XConnection& conn, xcb_window_t requestor, xcb_atom_t selection,
                             xcb_atom_t target, xcb_atom_t property, std::size_t max_bytes,
                             std::chrono::milliseconds step);

}  // namespace pelta::platform::x11
