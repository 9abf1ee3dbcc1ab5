// Format mapping and the byte conversions at the desktop backends' edge.
#include "platform/linux/clipboard_formats.h"

#include <cstdio>
#include <cstring>

#include "rich/cf_html.h"
#include "rich/unicode_text.h"

namespace pelta::platform {

namespace {

// Translates between the program's named clipboard formats and X targets, both ways. A format name
// first becomes a list of target and encoding pairs, in order of preference; the encoding then
// selects the conversion, to_core for bytes read from X and to_x for bytes offered to it. The size
// functions work from the same encoding, so a limit or an estimate can be had before any bytes are
// converted. Nothing here keeps state, so calls need no order among themselves.
constexpr std::size_t kBmpFileHeaderBytes = 14;
constexpr std::string_view kExcludeFromMonitor = "ExcludeClipboardContentFromMonitorProcessing";

// Reads a little-endian number; a read that would pass the end gives 0, so the header parsing
// below can ask for fields a short DIB lacks.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  // The top byte is widened to unsigned first, because shifting a promoted int by 24 could reach
  // its sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

constexpr std::string_view kUtf8PlainText = "text/plain;charset=utf-8";

// True for "text/plain;charset=utf-8" in any letter case, spaces ignored
// ("text/plain; charset=UTF-8" as some programs write it).
bool is_utf8_plain_text(std::string_view target) {
  std::string folded;
  for (char ch : target) {
    if (ch == ' ') continue;
    folded.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  }
  return folded == kUtf8PlainText;
}

// HTML from X: UTF-16 with a byte-order mark (as some browsers write it) or UTF-8.
std::string html_as_utf8(std::span<const std::uint8_t> x) {
  // The mark FF FE is cut off before decoding, so it does not end up as a character in the text.
  if (x.size() >= 2 && x[0] == 0xFF && x[1] == 0xFE) {
    return rich::utf16_to_utf8(rich::utf16le_decode(x.subspan(2)));
  }
  return rich::utf8_lossy(x);
}

// Offset of the pixels in a DIB: header, bit masks and colour table.
std::uint32_t dib_pixel_offset(std::span<const std::uint8_t> dib) {
  // A DIB begins with its own header size, and that size tells which header layout follows.
  const std::uint32_t header = le32(dib, 0);
  if (header < 12) return header;
  std::uint32_t offset = header;
  // The 12-byte header has its bit depth at offset 10 and colour entries of 3 bytes: at 8 bits the
  // pixels start at 12 + 3 * 256 = 780.
  if (header == 12) {
    const std::uint16_t bits =
        static_cast<std::uint16_t>(dib.size() > 11 ? dib[10] | (dib[11] << 8) : 0);
    return bits <= 8 ? offset + 3 * (1u << bits) : offset;
  }
  const std::uint16_t bits =
      static_cast<std::uint16_t>(dib.size() > 15 ? dib[14] | (dib[15] << 8) : 0);
  const std::uint32_t compression = le32(dib, 16);
  std::uint32_t colours = le32(dib, 32);
  // A colour count of 0 at 8 bits or fewer stands for the full table: with a 40-byte header and 8
  // bits, 40 + 4 * 256 = 1064.
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  // Masks follow the 40-byte header as separate data, three of them (12 bytes) or four (16);
  // longer headers hold the masks themselves and add nothing.
  if (header == 40 && (compression == 3 || compression == 6)) offset += compression == 3 ? 12 : 16;
  return offset + 4 * colours;
}

// The fragment of CF_HTML data (what X applications put under text/html),
// else the HTML the media reader would show.
std::string cf_html_fragment(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // The search stops at the first '<', so page text that happens to contain "StartFragment" is not
  // taken for a header field.
  const std::string_view header = text.substr(0, text.find('<'));
  const auto start = rich::cf_html_header_value(header, "StartFragment");
  const auto end = rich::cf_html_header_value(header, "EndFragment");
  // The offsets come from another program and count bytes from the start of the data; they are
  // used if they are in order and inside it, which keeps the substr in range.
  if (start && end && *start < *end && *end <= data.size()) {
    return rich::utf8_lossy(text.substr(*start, *end - *start));
  }
  return rich::extract_clipboard_html(data);
}

}  // namespace

std::vector<TargetForm> read_forms(std::string_view name) {
  if (name == kUnicodeTextName) {
    // Older programs (Motif, Tk, some Java) offer only Latin-1 text.
    return {{"UTF8_STRING", Encoding::kText},
            {std::string(kUtf8PlainText), Encoding::kText},
            {"STRING", Encoding::kLatin1Text},
            {"TEXT", Encoding::kLatin1Text}};
  }
  if (name == kDibName) return {{"image/bmp", Encoding::kDib}};
  if (name == "HTML Format") return {{"text/html", Encoding::kHtml}};
  if (name == "Rich Text Format") {
    return {{"text/rtf", Encoding::kRaw}, {"application/rtf", Encoding::kRaw}};
  }
  if (name == "Chromium Web Custom MIME Data Format") {
    return {{"chromium/x-web-custom-data", Encoding::kRaw}};
  }
  if (name == "PNG") return {{"image/png", Encoding::kRaw}};
  if (name == kExcludeFromMonitor) {
    return {{std::string(name), Encoding::kRaw},
            {std::string(kPasswordHintTarget), Encoding::kSecretHint}};
  }
  // An unlisted name serves as its own target, with the bytes passed through unchanged.
  return {{std::string(name), Encoding::kRaw}};
}

// Keeps the preference order of read_forms, not that of the offer.
std::vector<TargetForm> offered_forms(std::string_view name, const std::set<std::string>& offered) {
  std::vector<TargetForm> out;
  for (TargetForm& form : read_forms(name)) {
    if (form.target != kUtf8PlainText) {
      if (offered.contains(form.target)) out.push_back(std::move(form));
      continue;
    }
    // The owner's own spelling is returned, not ours, since a target has to be requested by the
    // exact name it was offered under.
    for (const std::string& target : offered) {
      if (is_utf8_plain_text(target)) out.push_back({target, form.encoding});
    }
  }
  return out;
}

// Differs from read_forms for text alone: the Latin-1 targets are left out and plain "text/plain"
// is added.
std::vector<TargetForm> write_forms(std::string_view name) {
  if (name == kUnicodeTextName) {
    return {{"UTF8_STRING", Encoding::kText},
            {std::string(kUtf8PlainText), Encoding::kText},
            {"text/plain", Encoding::kText}};
  }
  return read_forms(name);
}

bool offers_format(const std::set<std::string>& targets, bool secret_hint, std::string_view name) {
  for (const TargetForm& form : offered_forms(name, targets)) {
    // The hint target's presence is not enough, its value must have said secret; another form of
    // the same format can still match.
    if (form.encoding == Encoding::kSecretHint && !secret_hint) continue;
    return true;
  }
  return false;
}

std::size_t x_limit(Encoding encoding, std::size_t max_bytes) {
  switch (encoding) {
    case Encoding::kText:
      // A UTF-16 unit comes from at most 3 UTF-8 bytes.
      return max_bytes / 2 * 3 + 3;
    case Encoding::kLatin1Text:
      // One byte per unit, but TEXT may come as UTF-8 (see kText).
      return max_bytes / 2 * 3 + 3;
    case Encoding::kHtml:
      // UTF-16 HTML shrinks to at most 3/2 in UTF-8; the framing only adds.
      return max_bytes * 2;
    case Encoding::kDib:
      return max_bytes + kBmpFileHeaderBytes;
    case Encoding::kRaw:
    case Encoding::kSecretHint:
      return max_bytes;
  }
  return max_bytes;
}

std::size_t core_size_estimate(Encoding encoding, std::size_t x_bytes) {
  switch (encoding) {
    case Encoding::kText:
    case Encoding::kLatin1Text:
      return x_bytes * 2 + 2;  // exact for ASCII text
    case Encoding::kDib:
      // The size is unsigned, so the test keeps data shorter than the file header from wrapping to
      // a huge number.
      return x_bytes > kBmpFileHeaderBytes ? x_bytes - kBmpFileHeaderBytes : x_bytes;
    case Encoding::kHtml:
    case Encoding::kRaw:
    case Encoding::kSecretHint:
      return x_bytes;
  }
  return x_bytes;
}

std::vector<std::uint8_t> wrap_cf_html(std::string_view fragment) {
  constexpr std::string_view kHeaderFormat =
      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\n"
      "EndFragment:%010zu\r\n";
  constexpr std::string_view kPrefix = "<html><body>\r\n<!--StartFragment-->";
  constexpr std::string_view kSuffix = "<!--EndFragment-->\r\n</body>\r\n</html>";
  char header[160];
  // A first pass with zeros measures the header, whose offsets depend on its own length. The
  // fields are padded to ten digits, so the real values leave that length unchanged.
  const int header_len =
      std::snprintf(header, sizeof header, kHeaderFormat.data(), 0ul, 0ul, 0ul, 0ul);
  const std::size_t start_html = static_cast<std::size_t>(header_len);
  const std::size_t start_fragment = start_html + kPrefix.size();
  const std::size_t end_fragment = start_fragment + fragment.size();
  const std::size_t end_html = end_fragment + kSuffix.size();
  // With the 105-byte header and 34-byte prefix, an 8-byte fragment runs from 139 to 147 and the
  // HTML ends at 183.
  std::snprintf(header, sizeof header, kHeaderFormat.data(), start_html, end_html, start_fragment,
                end_fragment);
  std::string out(header, static_cast<std::size_t>(header_len));
  out.reserve(end_html);
  out.append(kPrefix).append(fragment).append(kSuffix);
  return bytes_of(out);
}

std::vector<std::uint8_t> to_core(Encoding encoding, std::span<const std::uint8_t> x) {
  switch (encoding) {
    case Encoding::kText:
      return rich::utf16le_encode(
          rich::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(x.data()), x.size())));
    case Encoding::kLatin1Text:
      // ISO 8859-1 bytes are the first 256 code points.
      return rich::utf16le_encode(std::u16string(x.begin(), x.end()));
    case Encoding::kHtml:
      return wrap_cf_html(html_as_utf8(x));
    case Encoding::kDib:
      // Data without the "BM" mark is taken to be a bare DIB already and is copied whole.
      if (x.size() >= kBmpFileHeaderBytes && x[0] == 'B' && x[1] == 'M') {
        return {x.begin() + kBmpFileHeaderBytes, x.end()};
      }
      return {x.begin(), x.end()};
    case Encoding::kRaw:
    case Encoding::kSecretHint:
      return {x.begin(), x.end()};
  }
  return {};
}

std::vector<std::uint8_t> to_x(Encoding encoding, std::span<const std::uint8_t> core) {
  switch (encoding) {
    case Encoding::kText:
    case Encoding::kLatin1Text:  // text is offered as UTF-8 only
      return bytes_of(rich::utf16_to_utf8(rich::utf16le_decode(core)));
    case Encoding::kHtml:
      return bytes_of(cf_html_fragment(core));
    case Encoding::kDib: {
      // Rebuilds the 14-byte file header that to_core strips: mark, total size, four reserved zero
      // bytes and the pixel offset. A 24-bit image with a 40-byte header and no colour table gets
      // offset 54.
      std::vector<std::uint8_t> out = {'B', 'M'};
      put_le32(out, static_cast<std::uint32_t>(core.size() + kBmpFileHeaderBytes));
      put_le32(out, 0);
      put_le32(out, static_cast<std::uint32_t>(kBmpFileHeaderBytes + dib_pixel_offset(core)));
      out.insert(out.end(), core.begin(), core.end());
      return out;
    }
    // The core's bytes are ignored here: the format's presence is the message, and X readers
    // expect the fixed hint value.
    case Encoding::kSecretHint:
      return bytes_of(kPasswordHintSecret);
    case Encoding::kRaw:
      return {core.begin(), core.end()};
  }
  return {};
}

}  // namespace pelta::platform
