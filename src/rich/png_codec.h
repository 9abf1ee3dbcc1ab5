// PNG decoding of clipboard and stored images into 8-bit RGBA, and PNG
// encoding of 8-bit RGBA pixels. Both are pure functions, safe to call
// from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rich/image.h"

namespace pelta::rich {

// zlib settings of the encoder. The defaults favour speed: a 1920 × 1080
// screenshot must be encoded well inside the capture budget. The bench
// compares them with the library defaults.
struct PngEncodeOptions {
  int compression_level = 1;  // zlib level 0–9
  int strategy = 3;           // zlib strategy: 3 = Z_RLE
  int filter_choice = 16;     // libspng filter set: 16 = Sub only
};

// The settings libspng uses when none are given (zlib level 6 with the
// adaptive choice among all five filters), for comparison.
PngEncodeOptions library_default_png_options();

// Checks the signature, "IHDR" at offset 12 and the 40-megapixel limit on
// the header's size (kTooLarge before anything is decoded), then decodes any
// colour type and bit depth, interlaced or not, palette with tRNS and 16-bit
// samples included, into 8-bit RGBA. Any other failure is kDamaged.
ImageResult<Image> decode_clipboard_png(std::span<const std::uint8_t> png);

// Writes an 8-bit RGBA PNG (colour type 6). kDamaged when the pixel buffer
// does not match the size or the size is zero; kTooLarge over the pixel
// limit.
ImageResult<std::vector<std::uint8_t>> encode_png(const Image& image,
                                                  const PngEncodeOptions& options = {});

}  // namespace pelta::rich
