// CF_HTML header parsing and document extraction.
#include "rich/cf_html.h"

#include <algorithm>
#include <limits>

#include "rich/unicode_text.h"

namespace pelta::rich {
namespace {

// Extracts HTML from clipboard bytes that open with a text header of byte offsets.
// extract_clipboard_html takes what precedes the first '<' as the header, looks up keys in it with
// cf_html_header_value, and cuts the raw bytes rather than decoded text, since decoding could
// shift the offsets. It tries the whole document, then the fragment, then everything from the
// first '<', so a missing or malformed number leads to the next choice instead of an error.
std::string_view trim_white_space(std::string_view s) {
  // Decode from the front and the back; White_Space is never part of a
  // valid number, so anything else ends the trim.
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_scalar(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Backs up over continuation bytes to decode a whole character: for U+00A0, stored as C2 A0,
    // start moves from A0 to C2.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t p = start;
    if (!is_white_space(next_scalar(s, p))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Checked before multiplying, as unsigned arithmetic would wrap silently. For digit 6 the
    // limit is 1844674407370955160, so 1844674407370955161 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> cf_html_header_value(std::string_view header, std::string_view key) {
  std::size_t pos = 0;
  while (pos <= header.size()) {
    std::size_t nl = header.find('\n', pos);
    std::string_view line =
        header.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The strict size test makes the index of the colon valid, and the colon keeps a key from
    // matching a longer one that begins with it.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      // A number that does not parse leaves the search running, so a later line with the same key
      // can still answer.
      if (auto value = parse_unsigned(trim_white_space(line.substr(key.size() + 1)))) {
        return value;
      }
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return std::nullopt;
}

std::string extract_clipboard_html(std::span<const std::uint8_t> data) {
  const auto lt_at = std::find(data.begin(), data.end(), static_cast<std::uint8_t>('<'));
  const auto lt = static_cast<std::size_t>(lt_at - data.begin());
  const std::string header = utf8_lossy(data.subspan(0, lt));

  auto range = [&](std::string_view start_key,
                   std::string_view end_key) -> std::optional<std::span<const std::uint8_t>> {
    auto start = cf_html_header_value(header, start_key);
    auto end = cf_html_header_value(header, end_key);
    // Together these tests bound both offsets, so the subtraction cannot wrap; an end equal to
    // data.size() is accepted.
    if (!start || !end || *start >= *end || *end > data.size()) return std::nullopt;
    return data.subspan(*start, *end - *start);
  };
  if (auto html = range("StartHTML", "EndHTML")) return utf8_lossy(*html);
  if (auto fragment = range("StartFragment", "EndFragment")) return utf8_lossy(*fragment);
  // Without a '<', lt equals data.size() and this span is empty.
  return utf8_lossy(data.subspan(lt));
}

}  // namespace pelta::rich
