// Clipboard text read for the "{clipboard}" placeholder.
#include "transform/clipboard_text.h"

#include <string_view>

#include "rich/unicode_text.h"

namespace pelta::transform {
namespace {

bool open_with_retries(platform::Clipboard& clipboard, platform::Clock& clock,
                       platform::WindowId owner) {
  if (clipboard.open(owner)) return true;
  for (std::chrono::milliseconds wait : kClipboardOpenRetryWaits) {
    clock.sleep_for(wait);
    if (clipboard.open(owner)) return true;
  }
  return false;
}

}  // namespace

std::string read_clipboard_text_utf8(platform::Clipboard& clipboard, platform::Clock& clock,
                                     platform::WindowId owner) {
  if (!open_with_retries(clipboard, clock, owner)) return {};
  platform::FormatRead read = platform::FormatRead::Absent();
  if (clipboard.is_format_available(platform::kFormatUnicodeText)) {
    read = clipboard.read(platform::kFormatUnicodeText, kMaxClipboardTextBytes);
  }
  clipboard.close();
  if (read.kind != platform::FormatRead::Kind::kData) return {};
  std::u16string units(read.bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(read.bytes[2 * i] | (read.bytes[2 * i + 1] << 8));
  }
  if (auto zero = units.find(u'\0'); zero != std::u16string::npos) units.resize(zero);
  return rich::utf16_to_utf8(units);
}

ClipboardTextReader clipboard_text_reader(platform::Clipboard& clipboard, platform::Clock& clock,
                                          platform::WindowId owner) {
  return [&clipboard, &clock, owner] { return read_clipboard_text_utf8(clipboard, clock, owner); };
}

}  // namespace pelta::transform
