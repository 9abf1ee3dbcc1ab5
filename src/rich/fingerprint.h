// Content fingerprints that make repeated copies one history item: SHA-256
// of a text's UTF-8 bytes, and "img:" + SHA-256 of an image's size and
// pixels, both as lower-case hexadecimal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rich/image.h"

namespace pelta::rich {

// 64 lower-case hex digits of SHA-256 over the text's bytes.
std::string text_fingerprint(std::string_view utf8_text);

// "img:" + 64 hex digits of SHA-256 over width (u32 LE), height (u32 LE)
// and the RGBA rows top-down. A PNG and a bitmap of the same picture give
// the same value.
std::string image_fingerprint(std::uint32_t width, std::uint32_t height,
                              std::span<const std::uint8_t> rgba);
std::string image_fingerprint(const Image& image);

}  // namespace pelta::rich
