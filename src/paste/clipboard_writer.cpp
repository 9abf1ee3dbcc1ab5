// write_clipboard: empty, set each format in order, close, report the number.
#include "paste/clipboard_writer.h"

#include "clipboard/clipboard_access.h"

namespace pelta::paste {

Result<std::uint32_t> write_clipboard(platform::Clipboard& clipboard, platform::Clock& clock,
                                      platform::WindowId owner,
                                      std::span<const ClipboardFormatPair> pairs) {
  std::optional<capture::ClipboardSession> session =
      capture::open_clipboard_with_retry(clipboard, clock, owner);
  if (!session) return MakeError(capture::ClipboardError::Busy().text());
  if (Status emptied = clipboard.empty(); !emptied.ok()) {
    return MakeError(capture::ClipboardError::Other(emptied.message()).text());
  }
  for (const ClipboardFormatPair& pair : pairs) {
    // A format whose registration failed is left out, as the listener
    // treats it as absent; the other forms still make a usable paste.
    if (pair.format == platform::kNoFormat) continue;
    if (Status set = clipboard.set_data(pair.format, pair.bytes); !set.ok()) {
      return MakeError(capture::ClipboardError::Other(set.message()).text());
    }
  }
  session->close();
  return clipboard.sequence_number();
}

}  // namespace pelta::paste
