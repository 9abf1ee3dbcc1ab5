// The clipboard writer: replaces the clipboard's contents with an ordered
// list of formats and reports the sequence number of that change, so the
// listener can tell the program's own write from a user's copy.
//
// Threading: runs on a command worker with no program lock held; sleeps
// through the Clock port while the clipboard is busy (up to 315 ms).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "platform/clipboard.h"
#include "platform/clock.h"

namespace pelta::paste {

// One format and its bytes, copied byte for byte (the caller adds any
// terminating zero the format needs).
struct ClipboardFormatPair {
  platform::FormatId format = platform::kNoFormat;
  std::vector<std::uint8_t> bytes;
  bool operator==(const ClipboardFormatPair&) const = default;
};

// Opens the clipboard with `owner` (7 attempts), empties it and sets the
// pairs in order (skipping kNoFormat, a registration that failed), closes it and returns the
// sequence number read after closing. The error text is "the clipboard is in use by another
// application" or "clipboard error: " + the system text; formats set before
// a failing one stay on the clipboard.
Result<std::uint32_t> write_clipboard(platform::Clipboard& clipboard, platform::Clock& clock,
                                      platform::WindowId owner,
                                      std::span<const ClipboardFormatPair> pairs);

}  // namespace pelta::paste
