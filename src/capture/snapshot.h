// The snapshot of the clipboard that capture takes while the clipboard is
// open: the Unicode text with its rich forms, or else one image, within the
// read limits. Everything slow happens later, after the clipboard is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "rich/image_pipeline.h"

namespace pelta::capture {

// Largest rich form (HTML, RTF, web custom data) kept beside a text.
inline constexpr std::size_t kMaxRichFormBytes = std::size_t{8} * 1024 * 1024;
// Largest clipboard image read: 40 megapixels × 4 bytes + 4,096 of header.
inline constexpr std::size_t kMaxImageReadBytes = 40'000'000ull * 4 + 4096;

// The rich forms stored with a text ("html", "rtf", "web").
struct RichForms {
  std::optional<std::vector<std::uint8_t>> html;
  std::optional<std::vector<std::uint8_t>> rtf;
  std::optional<std::vector<std::uint8_t>> web;
  bool operator==(const RichForms&) const = default;
};

struct CaptureSnapshot {
  enum class Kind {
    kText,           // `text` and `forms`
    kTextTooLarge,   // `units` is the reported unit count
    kImage,          // `image_kind` and `bytes`
    kImageTooLarge,  // nothing
    kNothing,        // nothing recordable
    kBusy,           // the owner did not hand a format over in time; try again later
  };
  Kind kind = Kind::kNothing;
  std::u16string text;
  RichForms forms;
  std::size_t units = 0;
  rich::ClipboardImageKind image_kind = rich::ClipboardImageKind::kPng;
  std::vector<std::uint8_t> bytes;
};

// REQUIRES: an open session. Text first (with the rich forms when
// `keep_formatting`); only without text, and when `save_images`, the first
// of "PNG", CF_DIBV5 and CF_DIB that gives bytes. An image format over the
// read limit ends the search with kImageTooLarge. Any read the owner does
// not answer in time makes the whole snapshot kBusy, so a slow owner's copy
// is taken again later rather than stored without its formatting or lost.
CaptureSnapshot read_capture_snapshot(platform::Clipboard& clipboard, bool keep_formatting,
                                      bool save_images);

}  // namespace pelta::capture
