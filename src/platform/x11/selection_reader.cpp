// convert_selection: request, answer, INCR chunks, limit.
#include "platform/x11/selection_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/linux/clipboard_formats.h"

namespace pelta::platform::x11 {

namespace {

// Largest chunk asked for in one GetProperty request.
constexpr std::size_t kReadChunkBytes = std::size_t{4} * 1024 * 1024;
constexpr std::size_t kMaxTargetsBytes = std::size_t{64} * 1024;
constexpr std::size_t kMaxHintBytes = 256;

bool is_new_value(xcb_generic_event_t* e, xcb_window_t window, xcb_atom_t property) {
  if (event_type(e) != XCB_PROPERTY_NOTIFY) return false;
  auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(e);
  return notify->window == window && notify->atom == property &&
         notify->state == XCB_PROPERTY_NEW_VALUE;
}

// Reads and deletes the whole property, appending it to `out` while it fits
// under `max_bytes`. Returns the property's byte size, or nothing when absent.
std::optional<std::size_t> take_property(XConnection& conn, xcb_window_t window,
                                         xcb_atom_t property, std::size_t max_bytes,
                                         std::vector<std::uint8_t>& out, xcb_atom_t& type,
                                         bool& overflow) {
  xcb_connection_t* c = conn.get();
  std::size_t total = 0;
  std::uint32_t offset_words = 0;
  for (;;) {
    const std::size_t room = max_bytes > out.size() ? max_bytes - out.size() : 0;
    // Ask for what still fits (at least one word so the size comes back).
    const std::size_t want = std::max<std::size_t>(4, std::min(room, kReadChunkBytes));
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset_words,
                         static_cast<std::uint32_t>((want + 3) / 4)),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    type = reply->type;
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    // XCB gives the value's length in bytes already (items × format / 8).
    const std::size_t length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    total += length;
    if (!overflow && out.size() + length <= max_bytes) {
      out.insert(out.end(), data, data + length);
    } else {
      overflow = true;
    }
    if (reply->bytes_after == 0) break;
    if (overflow) {
      total += reply->bytes_after;  // the rest is counted, not fetched
      break;
    }
    offset_words += static_cast<std::uint32_t>(length / 4);
  }
  xcb_delete_property(c, window, property);
  xcb_flush(c);
  return total;
}

}  // namespace

Conversion convert_selection(XConnection& conn, xcb_window_t requestor, xcb_atom_t selection,
                             xcb_atom_t target, std::size_t max_bytes, ReadDeadlines deadlines,
                             const ChangeSignal& changed) {
  xcb_connection_t* c = conn.get();
  const Deadline whole_end = std::chrono::steady_clock::now() + deadlines.whole;
  const xcb_atom_t property = conn.next_transfer_property();
  Conversion result;
  bool superseded = false;
  // Waits for `match`, or for a change of hands when `changed` is given.
  auto wait = [&](const std::function<bool(xcb_generic_event_t*)>& match) {
    const Deadline until = std::min(std::chrono::steady_clock::now() + deadlines.step, whole_end);
    EventPtr event = conn.wait_for(until, [&](xcb_generic_event_t* e) {
      if (changed && changed(e)) return superseded = true;
      return match(e);
    });
    if (superseded) {
      // A transfer left unread: the owner gives up on it on its own.
      xcb_delete_property(c, requestor, property);
      conn.flush();
      return EventPtr();
    }
    return event;
  };
  // One conversion at a time per requestor: whatever came for it so far
  // answers a request given up on (an owner that answered after its
  // deadline). Left kept, it would pass for the answer to a later request
  // that reuses this transfer property, or, as a refusal, for any request.
  conn.discard_events([&](xcb_generic_event_t* e) {
    if (event_type(e) == XCB_SELECTION_NOTIFY) {
      return reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == requestor;
    }
    return event_type(e) == XCB_PROPERTY_NOTIFY &&
           reinterpret_cast<xcb_property_notify_event_t*>(e)->window == requestor;
  });
  xcb_delete_property(c, requestor, property);
  xcb_convert_selection(c, requestor, selection, target, property, XCB_CURRENT_TIME);
  conn.flush();
  EventPtr answer = wait([&](xcb_generic_event_t* e) {
    if (event_type(e) != XCB_SELECTION_NOTIFY) return false;
    auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(e);
    return notify->requestor == requestor && notify->selection == selection &&
           notify->target == target &&
           (notify->property == property || notify->property == XCB_ATOM_NONE);
  });
  if (!answer) {
    result.kind = superseded ? Conversion::Kind::kSuperseded : Conversion::Kind::kTimedOut;
    return result;
  }
  if (reinterpret_cast<xcb_selection_notify_event_t*>(answer.get())->property == XCB_ATOM_NONE) {
    return result;  // refused
  }

  bool overflow = false;
  std::vector<std::uint8_t> first;
  xcb_atom_t type = XCB_ATOM_NONE;
  // The first value: the data itself, or the INCR announcement.
  const xcb_atom_t incr = conn.atom("INCR");
  {
    ReplyPtr<xcb_get_property_reply_t> probe(xcb_get_property_reply(
        c, xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!probe || probe->type == XCB_ATOM_NONE) return result;
    if (probe->type != incr && probe->bytes_after > max_bytes) {
      xcb_delete_property(c, requestor, property);
      conn.flush();
      result.kind = Conversion::Kind::kTooLarge;
      result.size = probe->bytes_after;
      return result;
    }
  }
  // At least the INCR announcement (4 bytes) fits; larger data was refused above.
  auto size = take_property(conn, requestor, property, std::max<std::size_t>(max_bytes, 16), first,
                            type, overflow);
  if (!size) return result;
  if (type != incr) {
    result.type = type;
    result.size = *size;
    result.kind = overflow ? Conversion::Kind::kTooLarge : Conversion::Kind::kData;
    if (!overflow) result.bytes = std::move(first);
    return result;
  }

  // INCR: the owner sends chunks, each after we deleted the previous one;
  // an empty chunk ends the transfer. Deleting the announcement (done by
  // take_property) started it.
  std::size_t announced = 0;
  if (first.size() >= 4) std::memcpy(&announced, first.data(), 4);
  if (announced > max_bytes) {
    // Not wanted: the owner gives up on its own when nobody reads on.
    result.kind = Conversion::Kind::kTooLarge;
    result.size = announced;
    return result;
  }
  std::vector<std::uint8_t> data;
  data.reserve(announced);
  std::size_t total = 0;
  for (;;) {
    EventPtr next =
        wait([&](xcb_generic_event_t* e) { return is_new_value(e, requestor, property); });
    if (!next) {
      result.kind = superseded ? Conversion::Kind::kSuperseded : Conversion::Kind::kTimedOut;
      return result;
    }
    auto chunk = take_property(conn, requestor, property, max_bytes, data, type, overflow);
    if (!chunk) continue;
    if (*chunk == 0) break;
    total += *chunk;
    // The announced size is only a lower bound: past the limit the rest is
    // not worth waiting for. The owner gives up on its own.
    if (overflow) break;
  }
  result.type = type;
  result.size = total;
  result.kind = overflow ? Conversion::Kind::kTooLarge : Conversion::Kind::kData;
  if (!overflow) result.bytes = std::move(data);
  return result;
}

OfferList fetch_offer_list(XConnection& conn, xcb_window_t requestor, ReadDeadlines deadlines,
                           const ChangeSignal& changed) {
  OfferList offer;
  const xcb_atom_t clipboard = conn.atom("CLIPBOARD");
  Conversion list = convert_selection(conn, requestor, clipboard, conn.atom("TARGETS"),
                                      kMaxTargetsBytes, deadlines, changed);
  offer.superseded = list.kind == Conversion::Kind::kSuperseded;
  if (list.kind == Conversion::Kind::kTimedOut || offer.superseded) return offer;
  offer.answered = true;
  if (list.kind == Conversion::Kind::kData) {
    PropertyValue value{list.type, 32, std::move(list.bytes)};
    std::vector<std::uint32_t> atoms = value.as_u32();
    if (atoms.size() > kMaxTargetsConsidered) atoms.resize(kMaxTargetsConsidered);
    for (std::string& name : conn.atom_names(atoms)) {
      if (!name.empty()) offer.targets.insert(std::move(name));
    }
  }
  if (offer.targets.contains(std::string(kPasswordHintTarget))) {
    Conversion hint = convert_selection(conn, requestor, clipboard, conn.atom(kPasswordHintTarget),
                                        kMaxHintBytes, deadlines, changed);
    offer.superseded = hint.kind == Conversion::Kind::kSuperseded;
    offer.secret_hint = hint.kind != Conversion::Kind::kData ||
                        std::string_view(reinterpret_cast<const char*>(hint.bytes.data()),
                                         hint.bytes.size()) == kPasswordHintSecret;
  }
  return offer;
}

}  // namespace pelta::platform::x11
