// Paste-as transforms; case mapping through ICU's root locale.
#include "transform/transforms.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

#include "rich/unicode_text.h"

namespace pelta::transform {
namespace {

using rich::append_utf8;
using rich::is_white_space;
using rich::next_scalar;

// Rewrites text for pasting in one of several forms, chosen by a Transform value that also has a
// name. Upper and lower case hand the whole text to ICU at once, while title case walks it
// character by character and picks a direction for each from its place in the word. The two
// trimming forms decode scalars to recognise Unicode white space but copy the bytes they keep
// unchanged. Each form works only on its arguments and returns a new string, so no state is shared
// between calls.
struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

enum class CaseDirection { kUpper, kLower };

// Full default case mapping of a whole UTF-8 text (root locale, so no
// Turkish or Lithuanian rules). On an ICU failure the text is returned as is.
std::string map_case(std::string_view text, CaseDirection direction) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  // ICU takes lengths as int32_t and mapping can lengthen UTF-8 text, so the bound leaves room for
  // the result to grow. Longer text comes back unmapped.
  if (U_FAILURE(status) || text.size() > INT32_MAX / 3) return std::string(text);
  auto run = [&](char* dest, int32_t capacity) {
    // ICU functions return at once when the status already holds a failure, so without this reset
    // the second run would do nothing after an overflow.
    status = U_ZERO_ERROR;
    return direction == CaseDirection::kUpper
               ? ucasemap_utf8ToUpper(map.get(), dest, capacity, text.data(),
                                      static_cast<int32_t>(text.size()), &status)
               : ucasemap_utf8ToLower(map.get(), dest, capacity, text.data(),
                                      static_cast<int32_t>(text.size()), &status);
  };
  // A first guess that usually avoids a second run: 80 bytes of text get 80 + 10 + 16 = 106.
  std::string out(text.size() + text.size() / 8 + 16, '\0');
  int32_t length = run(out.data(), static_cast<int32_t>(out.size()));
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU still returns the full length needed. The retry has exactly that size with
    // no room for a terminator, which ICU reports as a warning and not as a failure.
    out.assign(static_cast<std::size_t>(length), '\0');
    length = run(out.data(), length);
  }
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::string(text);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Full case mapping of one character (context-free), appended as UTF-8.
void append_mapped_char(std::string& out, char32_t c, CaseDirection direction) {
  if (c < 0x80) {
    char ch = static_cast<char>(c);
    if (direction == CaseDirection::kUpper && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (direction == CaseDirection::kLower && ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    out.push_back(ch);
    return;
  }
  UChar src[2];
  int32_t src_len = 0;
  UBool error = false;
  U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), error);
  UChar dest[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = direction == CaseDirection::kUpper
                    ? u_strToUpper(dest, 8, src, src_len, "", &status)
                    : u_strToLower(dest, 8, src, src_len, "", &status);
  if (error || U_FAILURE(status) || len > 8) {
    append_utf8(out, c);
    return;
  }
  // One character can map to several, as "ß" in upper case gives "SS", so the result is decoded
  // scalar by scalar, joining surrogate pairs.
  for (int32_t i = 0; i < len;) {
    UChar32 mapped;
    U16_NEXT(dest, i, len, mapped);
    append_utf8(out, static_cast<char32_t>(mapped));
  }
}

bool is_word_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

std::string title_case(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  bool word_start = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t begin = pos;
    char32_t c = next_scalar(text, pos);
    if (is_word_char(c)) {
      append_mapped_char(out, c, word_start ? CaseDirection::kUpper : CaseDirection::kLower);
      word_start = false;
    } else {
      out.append(text.substr(begin, pos - begin));
      // An apostrophe does not start a new word, so "don't" becomes "Don't" and not "Don'T".
      // Digits count as word characters, which keeps "3rd" as it is.
      word_start = !(c == U'\'' || c == U'\u2019');
    }
  }
  return out;
}

// Length of `text` without its trailing White_Space.
std::size_t trimmed_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Steps back over UTF-8 continuation bytes to the lead byte, so the whole character is
    // decoded: U+3000 is E3 80 80, and start moves back two bytes.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t p = start;
    if (!is_white_space(next_scalar(text, p))) break;
    end = start;
  }
  return end;
}

// Offset of the first character of `text` that is not White_Space.
std::size_t trimmed_begin(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    if (!is_white_space(next_scalar(text, pos))) return at;
  }
  return text.size();
}

std::string trim_lines(std::string_view text) {
  // A single "\r\n" anywhere decides the separator for all lines: "a\r\nb\nc" becomes
  // "a\r\nb\r\nc". The "\r" left at the end of a split line goes with its trailing white space.
  const std::string_view separator =
      text.find("\r\n") != std::string_view::npos ? std::string_view("\r\n") : "\n";
  std::string joined;
  joined.reserve(text.size() + text.size() / 16);
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    if (!first) joined.append(separator);
    first = false;
    joined.append(line.substr(0, trimmed_end(line)));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  std::string_view whole(joined);
  // Indentation inside the text survives, and only the outer edges are trimmed: "  a \n  b" gives
  // "a\n  b". Text that is all white space has end 0 and yields an empty string.
  std::size_t end = trimmed_end(whole);
  std::size_t begin = trimmed_begin(whole.substr(0, end));
  return std::string(whole.substr(begin, end - begin));
}

std::string single_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t begin = pos;
    char32_t c = next_scalar(text, pos);
    if (is_white_space(c)) {
      // The space is written only when another visible character follows, so runs collapse to one
      // and both ends stay bare: " a \n b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.append(text.substr(begin, pos - begin));
  }
  return out;
}

}  // namespace

std::optional<Transform> parse_transform(std::string_view name) {
  // The position in kTransformNames is taken as the enum value, so the names must stand in the
  // order of the enumerators.
  const auto* found = std::find(kTransformNames.begin(), kTransformNames.end(), name);
  if (found == kTransformNames.end()) return std::nullopt;
  return static_cast<Transform>(found - kTransformNames.begin());
}

std::string_view transform_name(Transform transform) {
  return kTransformNames[static_cast<std::size_t>(transform)];
}

std::string apply_transform(Transform transform, std::string_view text) {
  switch (transform) {
    case Transform::kPlain:
      return std::string(text);
    case Transform::kTrim:
      return trim_lines(text);
    case Transform::kSingleLine:
      return single_line(text);
    case Transform::kUpper:
      return map_case(text, CaseDirection::kUpper);
    case Transform::kLower:
      return map_case(text, CaseDirection::kLower);
    // Title case is handled after the switch, so every path through the function returns a string.
    case Transform::kTitle:
      break;
  }
  return title_case(text);
}

}  // namespace pelta::transform
