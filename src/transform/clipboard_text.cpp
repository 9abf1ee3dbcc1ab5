// Clipboard text read for the "{clipboard}" placeholder.
#include "transform/clipboard_text.h"

#include "clipboard/clipboard_access.h"
#include "rich/unicode_text.h"

namespace pelta::transform {

std::string read_clipboard_text_utf8(platform::Clipboard& clipboard, platform::Clock& clock,
                                     platform::WindowId owner) {
  capture::TextRead read;
  {
    // The session closes the clipboard before the text is converted.
    auto session = capture::open_clipboard_with_retry(clipboard, clock, owner);
    if (!session) return {};
    read = capture::read_clipboard_text(clipboard);
  }
  if (read.kind != capture::TextRead::Kind::kText) return {};
  return rich::utf16_to_utf8(read.text);
}

ClipboardTextReader clipboard_text_reader(platform::Clipboard& clipboard, platform::Clock& clock,
                                          platform::WindowId owner) {
  return [&clipboard, &clock, owner] { return read_clipboard_text_utf8(clipboard, clock, owner); };
}

}  // namespace pelta::transform
