// Thumbnails of image items: the largest size that fits 400 × 250 without
// enlarging, made by area averaging. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "rich/image.h"
#include "rich/png_codec.h"

namespace pelta::rich {

inline constexpr double kThumbMaxWidth = 400.0;
inline constexpr double kThumbMaxHeight = 250.0;

struct ThumbnailSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool downscaled = false;  // false: the thumbnail is the full picture
};

// scale = min(400 ÷ width, 250 ÷ height); at scale ≥ 1 the picture is kept
// as is, else each side is round(side × scale) (half away from zero), at
// least 1. 1920 × 1080 gives 400 × 225; 300 × 200 stays.
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height);

// Downscales by area averaging: each output pixel is the mean of the source
// pixels it covers, partly covered ones weighted by their coverage (each
// channel averaged on its own). Returns the picture unchanged when no
// downscale is needed; kDamaged when the buffer is shorter than the size.
ImageResult<Image> make_thumbnail(const Image& image);

// make_thumbnail followed by encode_png.
ImageResult<std::vector<std::uint8_t>> make_thumbnail_png(const Image& image,
                                                          const PngEncodeOptions& options = {});

}  // namespace pelta::rich
