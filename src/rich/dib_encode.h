// Conversion of a stored PNG into the 32-bit bottom-up CF_DIB bitmap that
// most applications expect beside the PNG on the clipboard.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "rich/image.h"

namespace pelta::rich {

inline constexpr std::uint32_t kDibHeaderBytes = 40;

// A BITMAPINFOHEADER (40 bytes: size 40, width, positive height, 1 plane,
// 32 bits, BI_RGB, image size width × 4 × height, zero resolution and
// colour-table fields) followed by the rows from the bottom of the image
// to the top, each pixel blue, green, red, alpha (straight alpha).
std::vector<std::uint8_t> image_to_dib(const Image& image);

// Decodes a stored "png" and converts it with image_to_dib. Fails with
// "Couldn't read the saved image: " + the image error text.
Result<std::vector<std::uint8_t>> png_to_dib(std::span<const std::uint8_t> png);

}  // namespace pelta::rich
