// Clipboard access: the open schedule, format lookups and bounded reads.
#include "clipboard/clipboard_access.h"

#include "rich/unicode_text.h"

namespace pelta::capture {

// Opens the clipboard on a fixed retry schedule and reads one format at a time under a size limit.
// A caller first gets a session, then reads through the same clipboard while that session lives.
// Failures come back as values: an empty optional for a clipboard that stayed busy, or a kind in
// the read result.
std::string ClipboardError::text() const {
  if (kind == Kind::kBusy) return std::string(kClipboardBusyText);
  return "clipboard error: " + system_text;
}

std::optional<ClipboardSession> open_clipboard_with_retry(platform::Clipboard& clipboard,
                                                          platform::Clock& clock,
                                                          platform::WindowId owner) {
  if (clipboard.open(owner)) return ClipboardSession(clipboard);
  // Each sleep comes before its attempt, so a failure after the last delay returns without further
  // waiting.
  for (const auto delay : kOpenRetryDelays) {
    clock.sleep_for(delay);
    if (clipboard.open(owner)) return ClipboardSession(clipboard);
  }
  return std::nullopt;
}

platform::FormatId registered_format(platform::Clipboard& clipboard, std::string_view name) {
  return clipboard.register_format(name);
}

bool format_available(platform::Clipboard& clipboard, platform::FormatId format) {
  return format != platform::kNoFormat && clipboard.is_format_available(format);
}

platform::FormatRead read_format_bytes(platform::Clipboard& clipboard, platform::FormatId format,
                                       std::size_t max_bytes) {
  // Format 0 stands for a failed registration and is answered here, without asking the backend.
  if (format == platform::kNoFormat) return platform::FormatRead::Absent();
  return clipboard.read(format, max_bytes);
}

TextRead read_clipboard_text(platform::Clipboard& clipboard) {
  platform::FormatRead read = clipboard.read(platform::kFormatUnicodeText, kMaxTextBlockBytes);
  TextRead out;
  switch (read.kind) {
    case platform::FormatRead::Kind::kAbsent:
      return out;
    case platform::FormatRead::Kind::kBusy:
      out.kind = TextRead::Kind::kBusy;
      return out;
    case platform::FormatRead::Kind::kTooLarge:
      out.kind = TextRead::Kind::kTooLarge;
      // Bytes to UTF-16 units: a block of 2,097,160 bytes reports 1,048,580.
      out.units = read.size / 2;
      return out;
    case platform::FormatRead::Kind::kData:
      break;
  }
  out.kind = TextRead::Kind::kText;
  out.text = rich::utf16le_decode(read.bytes);
  // Counts the decoded text, so units after a terminator are left out.
  out.units = out.text.size();
  return out;
}

}  // namespace pelta::capture
