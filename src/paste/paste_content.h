// What the paste command loads and what it puts on the clipboard: the item
// from the database, and the ordered clipboard formats of a text or image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "capture/snapshot.h"
#include "db/database.h"
#include "paste/clipboard_writer.h"
#include "paste/paste_command.h"
#include "platform/clipboard.h"

namespace pelta::paste {

struct PasteContent {
  bool is_image = false;
  std::string text;               // text items
  capture::RichForms forms;       // entries only
  std::vector<std::uint8_t> png;  // image items
  bool secret = false;            // an entry detected as a secret
};

// Reads the item under the caller's db lock. Nothing when the row (or the
// PNG of an image) is missing; the error text is the SQLite message.
Result<std::optional<PasteContent>> load_paste_content(db::Database& database, ItemKind kind,
                                                       std::int64_t id);

// CF_UNICODETEXT (UTF-16LE + one zero unit), then, when present, "HTML
// Format" and "Rich Text Format" (each + one zero byte) and the web custom
// data unchanged.
std::vector<ClipboardFormatPair> text_format_pairs(platform::Clipboard& clipboard,
                                                   const std::string& text,
                                                   const capture::RichForms& forms);

// The formats of loaded content: an image's PNG unchanged, then the bitmap
// made from it; a text's text_format_pairs, and for a secret the
// private-content marker last. The error text is the PNG
// decoder's.
Result<std::vector<ClipboardFormatPair>> content_format_pairs(platform::Clipboard& clipboard,
                                                              PasteContent& content);

}  // namespace pelta::paste
