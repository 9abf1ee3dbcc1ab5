// Decoder of device-independent bitmaps (the CF_DIB / CF_DIBV5 clipboard
// data: a BITMAPINFOHEADER or a V4/V5 header, optional masks or palette,
// then the pixel rows) into 8-bit RGBA. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <span>

#include "rich/image.h"

namespace pelta::rich {

// Layouts read: BI_BITFIELDS 32-bit (masks inside a header of 52/56 bytes
// or more, else the three masks right after it), BI_RGB 32-bit, 24-bit and
// 8-bit with palette; rows bottom-up (positive height) or top-down. Other
// bit counts and compressions give kUnsupportedFormat, more than
// kMaxImagePixels kTooLarge (before any allocation), and short or
// inconsistent data kDamaged. A 32-bit bitmap whose alpha is zero
// everywhere comes out opaque.
ImageResult<Image> decode_dib(std::span<const std::uint8_t> dib);

}  // namespace pelta::rich
