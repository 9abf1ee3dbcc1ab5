// UTF-8 / UTF-16 conversions with U+FFFD replacement and scalar helpers.
#include "rich/unicode_text.h"

#include <cstring>

namespace pelta::rich {
namespace {

constexpr bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf16_to_utf8(std::u16string_view units) {
  const std::size_t n = units.size();
  // Exact size first: one allocation, no over-allocation of 3 bytes a unit.
  std::size_t bytes = n;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    if (u < 0x80) continue;
    if (u < 0x800) {
      bytes += 1;
    } else if (is_high_surrogate(u) && i + 1 < n && is_low_surrogate(units[i + 1])) {
      bytes += 2;  // four bytes for two units
      ++i;
    } else {
      bytes += 2;
    }
  }
  std::string out;
  out.resize(bytes);
  char* dst = out.data();
  constexpr std::uint64_t kNonAsciiBits = 0xFF80FF80FF80FF80ull;
  for (std::size_t i = 0; i < n; ++i) {
    // Runs of ASCII (most copied text) go four units at a time.
    while (i + 4 <= n) {
      std::uint64_t four;
      std::memcpy(&four, units.data() + i, sizeof four);
      if ((four & kNonAsciiBits) != 0) break;
      dst[0] = static_cast<char>(units[i]);
      dst[1] = static_cast<char>(units[i + 1]);
      dst[2] = static_cast<char>(units[i + 2]);
      dst[3] = static_cast<char>(units[i + 3]);
      dst += 4;
      i += 4;
    }
    if (i >= n) break;
    char16_t u = units[i];
    if (u < 0x80) {
      *dst++ = static_cast<char>(u);
      continue;
    }
    char32_t c = u;
    if (is_high_surrogate(u) && i + 1 < n && is_low_surrogate(units[i + 1])) {
      c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      c = kReplacementChar;
    }
    if (c < 0x800) {
      *dst++ = static_cast<char>(0xC0 | (c >> 6));
      *dst++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *dst++ = static_cast<char>(0xE0 | (c >> 12));
      *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *dst++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *dst++ = static_cast<char>(0xF0 | (c >> 18));
      *dst++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *dst++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Copy a run of valid sequences at once.
    std::size_t start = i;
    while (i < n) {
      std::uint8_t b = p[i];
      if (b < 0x80) {
        ++i;
        continue;
      }
      // Expected length and the allowed range of the second byte.
      std::size_t len = 0;
      std::uint8_t lo = 0x80, hi = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
      } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
      }
      // `good` counts the bytes of the longest valid prefix of the sequence.
      std::size_t good = 0;
      if (len != 0) {
        good = 1;
        if (i + 1 < n && p[i + 1] >= lo && p[i + 1] <= hi) {
          good = 2;
          while (good < len && i + good < n && is_continuation(p[i + good])) ++good;
        }
      }
      if (len != 0 && good == len) {
        i += len;
        continue;
      }
      out.append(reinterpret_cast<const char*>(p + start), i - start);
      append_utf8(out, kReplacementChar);
      i += good == 0 ? 1 : good;
      start = i;
    }
    out.append(reinterpret_cast<const char*>(p + start), i - start);
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
  const std::string valid = utf8_lossy(bytes);
  std::u16string out;
  out.reserve(valid.size());
  for (std::size_t pos = 0; pos < valid.size();) {
    const char32_t c = next_scalar(valid, pos);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u16string utf16le_decode(std::span<const std::uint8_t> bytes) {
  const std::size_t whole_units = bytes.size() / 2;
  std::u16string out;
  out.reserve(whole_units);
  for (std::size_t i = 0; i < whole_units; ++i) {
    const auto unit =
        static_cast<char16_t>(bytes[2 * i] | (static_cast<unsigned>(bytes[2 * i + 1]) << 8));
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

std::vector<std::uint8_t> utf16le_encode(std::u16string_view units) {
  std::vector<std::uint8_t> out;
  out.reserve(units.size() * 2 + 2);
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  return utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

char32_t next_scalar(std::string_view text, std::size_t& pos) {
  auto b0 = static_cast<std::uint8_t>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  char32_t c = b0 & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len && pos + k < text.size(); ++k) {
    c = (c << 6) | (static_cast<std::uint8_t>(text[pos + k]) & 0x3F);
  }
  pos += len;
  return c;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (char ch : text) count += !is_continuation(static_cast<std::uint8_t>(ch));
  return count;
}

std::size_t count_utf16_units(std::string_view text) {
  std::size_t count = 0;
  for (char ch : text) {
    auto b = static_cast<std::uint8_t>(ch);
    // Lead bytes count one unit; a four-byte lead counts a second one.
    count += !is_continuation(b);
    count += b >= 0xF0;
  }
  return count;
}

}  // namespace pelta::rich
