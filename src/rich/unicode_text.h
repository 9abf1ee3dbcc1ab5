// UTF-8 / UTF-16 conversions that never fail (bad input becomes U+FFFD),
// the Unicode White_Space set and small scalar-value helpers shared by text
// preparation, the transforms and the CF_HTML reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::rich {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// True for the Unicode White_Space set: U+0009–U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Converts UTF-16 units to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// Converts UTF-8 to UTF-16 units; each invalid sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);

// Text on the clipboard as the core keeps it (CF_UNICODETEXT): UTF-16
// units, low byte first, ended by a zero unit.
// The units of `bytes` up to the first zero unit, or all of them when none
// is there; an odd last byte is no unit and is left out.
std::u16string utf16le_decode(std::span<const std::uint8_t> bytes);
// `units` low byte first, followed by one zero unit.
std::vector<std::uint8_t> utf16le_encode(std::u16string_view units);

// Reads bytes as UTF-8, replacing each maximal invalid subsequence with one
// U+FFFD (the WHATWG / "lossy" decoding rule). Valid input is copied as is.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

// Decodes the scalar value starting at `pos` of valid UTF-8 and advances
// `pos` past it. REQUIRES: pos < text.size() and `text` is valid UTF-8.
char32_t next_scalar(std::string_view text, std::size_t& pos);

// Number of scalar values in valid UTF-8 (bytes that are not continuation
// bytes).
std::size_t count_scalars(std::string_view text);

// Number of UTF-16 units the valid UTF-8 text takes.
std::size_t count_utf16_units(std::string_view text);

}  // namespace pelta::rich
