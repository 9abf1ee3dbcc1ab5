// Addresses of the media scheme: "/{kind}/{id}".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::media {

struct MediaAddress {
  std::string kind;  // as written; mapped to a format by media_format()
  std::int64_t id = 0;
};

// Strips every leading and trailing "/", splits the rest at "/" and accepts
// exactly two parts whose second is a signed 64-bit decimal integer (an
// optional "+" or "-", then one or more digits). Anything else is
// malformed (nothing).
std::optional<MediaAddress> parse_media_path(std::string_view path);

// The entry_data format a kind reads: "image" → "png", "thumb" → "thumb",
// "html" → "html", compared byte for byte; other kinds give nothing.
std::optional<std::string_view> media_format(std::string_view kind);

}  // namespace pelta::media
