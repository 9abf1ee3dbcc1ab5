// The "{clipboard}" value: the clipboard's Unicode text read through the
// Clipboard port, opening it with the program's seven-attempt schedule.
#pragma once

#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/types.h"
#include "transform/placeholders.h"

namespace pelta::transform {

// Opens the clipboard with `owner` (up to 7 attempts, sleeping through
// `clock`), reads CF_UNICODETEXT up to the first zero unit (or all whole
// units when there is none) and returns it as UTF-8 with unpaired
// surrogates replaced. Empty when the clipboard stays busy, holds no text
// or the block exceeds capture::kMaxTextBlockBytes. Closes the clipboard on
// every path that opened it. Call with no program lock held.
std::string read_clipboard_text_utf8(platform::Clipboard& clipboard, platform::Clock& clock,
                                     platform::WindowId owner);

// A reader for expand_placeholders bound to the given ports; the
// references must outlive it.
ClipboardTextReader clipboard_text_reader(platform::Clipboard& clipboard, platform::Clock& clock,
                                          platform::WindowId owner);

}  // namespace pelta::transform
