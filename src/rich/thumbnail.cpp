// Area-averaging thumbnailer.
#include "rich/thumbnail.h"

#include <algorithm>
#include <cmath>

namespace pelta::rich {
namespace {

// How each source column (or row) splits between at most two neighbouring
// output columns when `out` cells cover `in` cells (in ≥ out). Weights are
// already divided by the number of source cells per output cell, so the
// weighted sums are means.
struct AxisWeights {
  std::vector<std::uint32_t> first;  // output index that gets w0
  std::vector<float> w0;
  std::vector<float> w1;  // for first + 1 (0 when the cell lies inside one)

  AxisWeights(std::uint32_t in, std::uint32_t out) : first(in), w0(in), w1(in) {
    const double ratio = static_cast<double>(in) / out;
    const double norm = 1.0 / ratio;
    for (std::uint32_t i = 0; i < in; ++i) {
      auto cell = static_cast<std::uint32_t>(std::floor(i / ratio));
      cell = std::min(cell, out - 1);
      const double boundary = (cell + 1) * ratio;
      double a = 1.0, b = 0.0;
      if (boundary < i + 1.0) {
        a = boundary - i;
        b = (i + 1.0) - boundary;
      }
      first[i] = cell;
      w0[i] = static_cast<float>(a * norm);
      w1[i] = static_cast<float>(b * norm);
    }
  }
};

std::uint32_t scaled_side(std::uint32_t side, double scale) {
  double v = std::round(side * scale);
  v = std::clamp(v, 0.0, 4294967295.0);
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(v), 1);
}

}  // namespace

ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height) {
  const double by_width = kThumbMaxWidth / width;
  const double by_height = kThumbMaxHeight / height;
  // A NaN comparison is false and keeps the width ratio.
  const double scale = by_height < by_width ? by_height : by_width;
  if (scale >= 1.0 || std::isnan(scale)) return {width, height, false};
  return {scaled_side(width, scale), scaled_side(height, scale), true};
}

ImageResult<Image> make_thumbnail(const Image& image) {
  const ThumbnailSize size = thumbnail_size(image.width, image.height);
  if (!size.downscaled) return image;
  const std::uint64_t in_w = image.width, in_h = image.height;
  if (image.rgba.size() < in_w * in_h * 4) return ImageErrorKind::kDamaged;

  const AxisWeights cols(image.width, size.width);
  const AxisWeights rows(image.height, size.height);
  const std::size_t out_row = std::size_t{size.width} * 4;
  // One spare cell at the end of each line absorbs w1 of the last cell.
  std::vector<float> line((size.width + 1) * 4);
  std::vector<float> acc((std::size_t{size.height} + 1) * out_row + 4);

  for (std::uint64_t y = 0; y < in_h; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    const std::uint8_t* src = image.rgba.data() + y * in_w * 4;
    for (std::uint64_t x = 0; x < in_w; ++x, src += 4) {
      float* d = line.data() + std::size_t{cols.first[x]} * 4;
      const float a = cols.w0[x], b = cols.w1[x];
      for (int c = 0; c < 4; ++c) {
        d[c] += a * src[c];
        d[c + 4] += b * src[c];
      }
    }
    float* top = acc.data() + std::size_t{rows.first[y]} * out_row;
    const float a = rows.w0[y], b = rows.w1[y];
    for (std::size_t i = 0; i < out_row; ++i) {
      top[i] += a * line[i];
      top[i + out_row] += b * line[i];
    }
  }

  Image thumb;
  thumb.width = size.width;
  thumb.height = size.height;
  thumb.rgba.resize(out_row * size.height);
  for (std::size_t i = 0; i < thumb.rgba.size(); ++i) {
    thumb.rgba[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
  }
  return thumb;
}

ImageResult<std::vector<std::uint8_t>> make_thumbnail_png(const Image& image,
                                                          const PngEncodeOptions& options) {
  ImageResult<Image> thumb = make_thumbnail(image);
  if (!thumb.ok()) return thumb.kind();
  return encode_png(thumb.value(), options);
}

}  // namespace pelta::rich
