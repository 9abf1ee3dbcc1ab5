// Clipboard port: the system clipboard with the Windows model the core is
// written against: a sequence number that changes with every change, an
// owner window, formats identified by ids (standard ids or ids registered by
// name), and explicit open/close around every read or write session.
//
// Thread safety: every method may be called from any thread. A session
// (open … close) belongs to the thread that opened it; the methods marked
// REQUIRES: open are only valid on that thread between a successful open()
// and close(). The port never retries or sleeps: waiting policy lives in the
// core (clipboard/clipboard_access.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/types.h"

namespace pelta::platform {

// A clipboard format id; 0 is "no format" (a failed registration).
using FormatId = std::uint32_t;
inline constexpr FormatId kNoFormat = 0;

// Standard format ids (the same numbers as on Windows).
inline constexpr FormatId kFormatDib = 8;           // CF_DIB
inline constexpr FormatId kFormatUnicodeText = 13;  // CF_UNICODETEXT, UTF-16LE units
inline constexpr FormatId kFormatDibV5 = 17;        // CF_DIBV5

// Outcome of one bounded read of one format.
struct FormatRead {
  enum class Kind {
    kAbsent,    // not offered, or the data could not be fetched
    kTooLarge,  // larger than the limit; `size` holds its byte size, no bytes read
    kData,      // `bytes` holds the whole data
    kBusy,      // the owner did not hand the data over in time; a later read may succeed
  };
  Kind kind = Kind::kAbsent;
  std::size_t size = 0;
  std::vector<std::uint8_t> bytes;

  static FormatRead Absent() { return {}; }
  static FormatRead Busy() { return {Kind::kBusy, 0, {}}; }
  static FormatRead TooLarge(std::size_t bytes_size) { return {Kind::kTooLarge, bytes_size, {}}; }
  static FormatRead Data(std::vector<std::uint8_t> data) {
    const std::size_t n = data.size();
    return {Kind::kData, n, std::move(data)};
  }
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Returns the current clipboard sequence number. It changes (increases,
  // wrapping) with every change of the clipboard's contents, including the
  // program's own writes; a write's number is final once close() returned.
  virtual std::uint32_t sequence_number() = 0;

  // Returns the window that owns the current contents, or kNoWindow.
  virtual WindowId owner() = 0;

  // Returns the id registered for `name` (the same id for the same name for
  // the life of the process), or kNoFormat when registration failed.
  virtual FormatId register_format(std::string_view name) = 0;

  // Returns true iff the current contents offer `format`. Works without an
  // open session. Returns false for kNoFormat. Never waits for another
  // process: where the format list lives in another application (X11), the
  // answer outside a session comes from the list fetched, with a deadline,
  // when the contents last changed, and inside a session from the list the
  // session fetched.
  virtual bool is_format_available(FormatId format) = 0;

  // One attempt to open a session with `owner` as the session's window.
  // Returns false when another application holds the clipboard (busy), or
  // this process has a session open. Opening never waits for another
  // process: where the contents live in another application (X11), opening
  // asks it nothing, so a write never depends on it, and an owner that does
  // not answer shows as kBusy reads instead.
  virtual bool open(WindowId owner) = 0;

  // Ends the session opened by this thread. Contents set since empty() are
  // published now, owned by the session's window, with a new sequence number.
  virtual void close() = 0;

  // REQUIRES: open. Removes all contents and makes the session's window the
  // owner. The error text is the system's error text.
  virtual Status empty() = 0;

  // REQUIRES: open, after empty(). Adds one format with exactly `bytes`.
  // The error text is the system's error text.
  virtual Status set_data(FormatId format, std::span<const std::uint8_t> bytes) = 0;

  // REQUIRES: open. Reads one format whole when its size is at most
  // `max_bytes`; larger data is reported as kTooLarge with its size and is
  // not copied. An owner that hands data over on request (X11) and does not
  // answer within a deadline gives kBusy.
  virtual FormatRead read(FormatId format, std::size_t max_bytes) = 0;

  // Returns how many times another application has fetched data from
  // contents this program put on the clipboard (a paste reading them), as
  // a count that only grows; the core compares two readings. Works without
  // a session. A backend that cannot see fetches keeps 0 (the core then
  // waits its full bound).
  virtual std::uint64_t served_conversions() { return 0; }

  // How long a reader may still be putting a fetch served_conversions()
  // counted into its text. Zero where the data reaches it in order with its
  // key events (X11: a property event the server queues before any later
  // key); kPipedReaderSettle where it comes through a pipe beside them
  // (Wayland, and Wayland programs behind XWayland's bridge), read on the
  // reader's own schedule: key events sent at once may overtake it.
  virtual std::chrono::milliseconds fetch_settle() { return std::chrono::milliseconds::zero(); }
};

// The fetch_settle() of backends whose readers get the data through a pipe
// of their own: a few turns of a busy program's event loop.
inline constexpr std::chrono::milliseconds kPipedReaderSettle{150};

}  // namespace pelta::platform
