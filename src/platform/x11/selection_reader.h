// Reading one target of a selection from its owner: the conversion request,
// the wait for the owner's answer with a deadline, INCR transfers, and a
// byte limit that is never buffered past.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

struct Conversion {
  enum class Kind {
    kData,        // `bytes` holds the whole value
    kTooLarge,    // larger than the limit; `size` is its size (or a lower bound)
    kRefused,     // the owner answered without data
    kTimedOut,    // the owner did not answer in time (busy)
    kSuperseded,  // the selection changed hands while waiting; nothing kept
  };
  Kind kind = Kind::kRefused;
  xcb_atom_t type = XCB_ATOM_NONE;
  std::size_t size = 0;
  std::vector<std::uint8_t> bytes;
};

// True for an event that means the selection changed hands; consulted for
// every event that arrives while a conversion waits.
using ChangeSignal = std::function<bool(xcb_generic_event_t*)>;

// How long one conversion may take: `step` for the owner's answer and for
// each INCR chunk, `whole` for everything together, so an owner trickling
// a large value chunk by chunk cannot hold the reader for long.
struct ReadDeadlines {
  std::chrono::milliseconds step;
  std::chrono::milliseconds whole;
};

// How long an owner may take to answer one conversion (or INCR chunk)
// before it counts as busy.
inline constexpr std::chrono::milliseconds kOwnerAnswerDeadline{150};
// The format-list conversions (TARGETS and the hint), each as a whole.
inline constexpr std::chrono::milliseconds kOfferListWholeDeadline{1000};
inline constexpr ReadDeadlines kOfferListDeadlines{kOwnerAnswerDeadline, kOfferListWholeDeadline};
// Most entries of a TARGETS list looked at. Applications offer a few dozen;
// every unknown name costs the server a lookup, so a list of thousands of
// made-up atoms is cut here.
inline constexpr std::size_t kMaxTargetsConsidered = 256;

// Asks the owner of `selection` to convert it to `target` into a fresh
// transfer property of `requestor` (a window of `conn` selecting property
// changes), and collects the answer. `deadlines.step` bounds the wait for
// the answer and for each INCR chunk, `deadlines.whole` the whole transfer
// (else kTimedOut). A value found to exceed `max_bytes` is not kept and,
// once an INCR transfer has passed the limit, not read further: kTooLarge
// with the size seen so far. When `changed` reports an event, the wait
// ends at once with kSuperseded: whatever still comes belongs to contents
// that are no longer current, so a stalled or trickling old owner never
// holds up the newer copy.
Conversion convert_selection(XConnection& conn, xcb_window_t requestor, xcb_atom_t selection,
                             xcb_atom_t target, std::size_t max_bytes, ReadDeadlines deadlines,
                             const ChangeSignal& changed = {});

// The format list of the CLIPBOARD owner: its TARGETS, and the password
// managers' hint when offered.
struct OfferList {
  bool answered = false;    // the owner answered TARGETS (else busy or gone)
  bool superseded = false;  // the selection changed hands while asking
  std::set<std::string> targets;
  bool secret_hint = false;
};

// Fetches the owner's TARGETS (the first kMaxTargetsConsidered entries)
// and, when offered, the hint, each conversion within `deadlines`. An
// unreadable hint counts as "secret": better a missing entry than a stored
// password.
OfferList fetch_offer_list(XConnection& conn, xcb_window_t requestor, ReadDeadlines deadlines,
                           const ChangeSignal& changed = {});

}  // namespace pelta::platform::x11
