// Extraction of the HTML to preview from stored "HTML Format" (CF_HTML)
// clipboard data: a text header of "Key:value" lines with byte offsets,
// then the document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelta::rich {

// The first value of `key` in a CF_HTML header: the first line (split at
// "\n", one trailing "\r" dropped) that starts with key + ":" and whose
// rest, stripped of White_Space, is an unsigned decimal number (an optional
// "+" allowed) that fits 64 bits. Lines that do not parse are skipped.
std::optional<std::uint64_t> cf_html_header_value(std::string_view header, std::string_view key);

// The header is everything before the first "<" (read as UTF-8 with bad
// bytes replaced). Returns the bytes StartHTML..EndHTML when both parse,
// start < end and end ≤ the data length; else StartFragment..EndFragment
// under the same rule; else everything from the first "<". The result is
// UTF-8 with each invalid sequence replaced by U+FFFD.
std::string extract_clipboard_html(std::span<const std::uint8_t> data);

}  // namespace pelta::rich
