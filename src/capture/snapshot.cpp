// read_capture_snapshot: what capture copies out of the open clipboard.
#include "capture/snapshot.h"

#include <algorithm>
#include <tuple>

#include "clipboard/clipboard_access.h"

namespace pelta::capture {

namespace {

using platform::FormatRead;

// The bytes kept of a rich form's read: nothing when it was not read whole
// or is empty. HTML and RTF are cut before their first zero byte; web data
// is kept as is.
std::optional<std::vector<std::uint8_t>> rich_form_bytes(FormatRead read, bool cut_at_zero) {
  // A form over the read limit also ends here, so the text is kept without that form.
  if (read.kind != FormatRead::Kind::kData) return std::nullopt;
  std::vector<std::uint8_t> bytes = std::move(read.bytes);
  if (cut_at_zero) {
    // The six bytes `<b>`, zero, `xy` become the three of `<b>`. Without a zero byte the erased
    // range is empty and nothing changes; a leading zero empties the form, which the next check
    // turns into nothing.
    bytes.erase(std::find(bytes.begin(), bytes.end(), std::uint8_t{0}), bytes.end());
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

CaptureSnapshot busy_snapshot() { return {.kind = CaptureSnapshot::Kind::kBusy}; }

}  // namespace

CaptureSnapshot read_capture_snapshot(platform::Clipboard& clipboard, bool keep_formatting,
                                      bool save_images) {
  CaptureSnapshot snapshot;
  TextRead text = read_clipboard_text(clipboard);
  switch (text.kind) {
    case TextRead::Kind::kText:
      snapshot.kind = CaptureSnapshot::Kind::kText;
      snapshot.text = std::move(text.text);
      // The kind is already set, so the text goes out with all three forms unset.
      if (!keep_formatting) return snapshot;
      // `kept` points into the local `snapshot`, so each pass fills its own field directly; the
      // flag spares web data the cut at a zero byte.
      for (const auto& [name, cut_at_zero, kept] :
           {std::tuple{kFormatHtml, true, &snapshot.forms.html},
            std::tuple{kFormatRtf, true, &snapshot.forms.rtf},
            std::tuple{kFormatWebCustom, false, &snapshot.forms.web}}) {
        FormatRead read =
            read_format_bytes(clipboard, registered_format(clipboard, name), kMaxRichFormBytes);
        // The text and forms read so far are dropped with the local snapshot, so the caller never
        // sees a partly filled one.
        if (read.kind == FormatRead::Kind::kBusy) return busy_snapshot();
        *kept = rich_form_bytes(std::move(read), cut_at_zero);
      }
      return snapshot;
    case TextRead::Kind::kTooLarge:
      snapshot.kind = CaptureSnapshot::Kind::kTextTooLarge;
      snapshot.units = text.units;
      return snapshot;
    case TextRead::Kind::kBusy:
      return busy_snapshot();
    case TextRead::Kind::kAbsent:
      break;
  }
  // Reached only when there is no text; the kind is still the default kNothing.
  if (!save_images) return snapshot;

  struct Candidate {
    platform::FormatId format;
    rich::ClipboardImageKind kind;
  };
  // The order is the preference, since the loop stops at the first format with bytes. Both DIB
  // formats share one image kind.
  const Candidate candidates[] = {
      {registered_format(clipboard, kFormatPng), rich::ClipboardImageKind::kPng},
      {platform::kFormatDibV5, rich::ClipboardImageKind::kDib},
      {platform::kFormatDib, rich::ClipboardImageKind::kDib},
  };
  for (const Candidate& candidate : candidates) {
    FormatRead read = read_format_bytes(clipboard, candidate.format, kMaxImageReadBytes);
    if (read.kind == FormatRead::Kind::kBusy) return busy_snapshot();
    if (read.kind == FormatRead::Kind::kTooLarge) {
      snapshot.kind = CaptureSnapshot::Kind::kImageTooLarge;
      return snapshot;
    }
    // A format that is missing or empty falls through to the next candidate; if none gives bytes,
    // the snapshot stays kNothing.
    if (read.kind == FormatRead::Kind::kData && !read.bytes.empty()) {
      snapshot.kind = CaptureSnapshot::Kind::kImage;
      snapshot.image_kind = candidate.kind;
      snapshot.bytes = std::move(read.bytes);
      return snapshot;
    }
  }
  return snapshot;
}

}  // namespace pelta::capture
