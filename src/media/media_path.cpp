// Media address parsing.
#include "media/media_path.h"

#include <limits>

namespace pelta::media {
namespace {

// Turns a request path into a kind and a signed 64-bit id, and maps kinds to entry_data formats.
// parse_media_path trims and splits the path, then leaves sign, digits and range to parse_int64.
// It does not check the kind, so an unknown one still parses and is turned down only by
// media_format.
std::optional<std::int64_t> parse_int64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate the magnitude as unsigned; INT64_MIN's magnitude is one more
  // than INT64_MAX.
  const std::uint64_t limit = negative ? std::uint64_t{std::numeric_limits<std::int64_t>::max()} + 1
                                       : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  std::uint64_t magnitude = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Tests before multiplying, so magnitude never passes limit or wraps: at 922337203685477580 a
    // final 8 is refused when positive, but accepted after a minus, where limit is one higher.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // Subtracting 1 first keeps the cast in range for INT64_MIN, whose magnitude has no positive
  // int64 form; zero is split off because magnitude - 1 would wrap.
  return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

}  // namespace

std::optional<MediaAddress> parse_media_path(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Never empty, since the leading slashes are gone; "/thumb/" was trimmed to "thumb" and refused
  // above.
  const std::string_view kind = path.substr(0, slash);
  const std::string_view id_text = path.substr(slash + 1);
  if (id_text.find('/') != std::string_view::npos) return std::nullopt;
  auto id = parse_int64(id_text);
  if (!id) return std::nullopt;
  return MediaAddress{std::string(kind), *id};
}

// The views returned point at string literals, so they outlive the argument.
std::optional<std::string_view> media_format(std::string_view kind) {
  if (kind == "image") return std::string_view("png");
  if (kind == "thumb") return std::string_view("thumb");
  if (kind == "html") return std::string_view("html");
  return std::nullopt;
}

}  // namespace pelta::media
