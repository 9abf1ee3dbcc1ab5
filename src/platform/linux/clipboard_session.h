// The writing side of the Linux clipboard's sessions (SelectionClipboard):
// the registry of format names, and the formats a session writes, read
// back before they are published and then turned into one offer of values
// under their X targets / MIME types (which both selection threads serve).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/clipboard.h"

namespace pelta::platform {

// One value of an offer: its X target / MIME type and the bytes served.
struct OfferedValue {
  std::string type;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// Format ids registered by name (the standard ids are known from the
// start). Thread-safe.
class FormatRegistry {
 public:
  static constexpr FormatId kFirstRegisteredFormat = 0xC000;

  // The id of `name`, the same one on every call; kNoFormat for "".
  FormatId register_format(std::string_view name);
  // The name `format` stands for ("CF_UNICODETEXT" and "CF_DIB" for the
  // standard ids), or "" when unknown.
  std::string format_name(FormatId format);

 private:
  std::mutex mutex_;
  std::map<std::string, FormatId, std::less<>> registered_;
  FormatId next_format_ = kFirstRegisteredFormat;
};

// The writing side of one open session; SelectionSession extends it with
// the contents its reads ask. Guarded by the clipboard's lock.
struct ClipboardWriteSession {
  std::thread::id thread;
  WindowId window = kNoWindow;
  bool emptied = false;  // empty() was called: the session writes
  std::vector<std::pair<FormatId, std::vector<std::uint8_t>>> written;

  // True iff the calling thread opened this session.
  bool held_here() const { return thread == std::this_thread::get_id(); }
};

// empty() of a session; `session` is null when none is open. The error
// texts are the system's.
Status empty_session(ClipboardWriteSession* session);
// set_data() of a session (`registered`: the format has a name).
Status set_session_data(ClipboardWriteSession* session, FormatId format, bool registered,
                        std::span<const std::uint8_t> bytes);
// A read in a session that emptied the clipboard: what it set itself.
FormatRead read_written(const ClipboardWriteSession& session, FormatId format,
                        std::size_t max_bytes);
// The one offer of everything `session` set, each format under all its
// targets (the first format to claim a target keeps it).
std::vector<OfferedValue> session_offer(const ClipboardWriteSession& session,
                                        FormatRegistry& formats);

}  // namespace pelta::platform
