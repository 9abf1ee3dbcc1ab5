// Area-averaging thumbnailer.
#include "rich/thumbnail.h"

#include <algorithm>
#include <cmath>

namespace pelta::rich {
namespace {

// The source cells [first, last] one output cell covers when `out` cells
// cover `in` cells (in ≥ out): the first and last are partly covered
// (their coverage in w_first and w_last, the whole cell when equal to 1),
// the ones between fully. `norm` turns the weighted sum into a mean. One
// span per output cell keeps the memory at O(out) even for a picture of
// 40,000,000 × 1 pixels.
struct CoverSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  float w_first = 1.0f;
  float w_last = 1.0f;
  float norm = 1.0f;
};

std::vector<CoverSpan> cover_spans(std::uint32_t in, std::uint32_t out) {
  std::vector<CoverSpan> spans(out);
  const double ratio = static_cast<double>(in) / out;
  for (std::uint32_t o = 0; o < out; ++o) {
    const double start = o * ratio;
    const double end = o + 1 == out ? static_cast<double>(in) : (o + 1) * ratio;
    CoverSpan& s = spans[o];
    s.first = std::min(static_cast<std::uint32_t>(std::floor(start)), in - 1);
    s.last = std::min(static_cast<std::uint32_t>(std::ceil(end)) - 1, in - 1);
    s.last = std::max(s.last, s.first);
    if (s.first == s.last) {
      s.w_first = static_cast<float>(end - start);
      s.w_last = 0.0f;
    } else {
      s.w_first = static_cast<float>(s.first + 1.0 - start);
      s.w_last = static_cast<float>(end - s.last);
    }
    s.norm = static_cast<float>(1.0 / (end - start));
  }
  return spans;
}

// Averages one source row into `line` (4 floats per output pixel).
void reduce_row(const std::uint8_t* row, const std::vector<CoverSpan>& cols, float* line) {
  for (const CoverSpan& s : cols) {
    float sum[4];
    const std::uint8_t* p = row + std::size_t{s.first} * 4;
    for (int c = 0; c < 4; ++c) sum[c] = s.w_first * p[c];
    if (s.last != s.first) {
      for (std::uint32_t x = s.first + 1; x < s.last; ++x) {
        p = row + std::size_t{x} * 4;
        for (int c = 0; c < 4; ++c) sum[c] += p[c];
      }
      p = row + std::size_t{s.last} * 4;
      for (int c = 0; c < 4; ++c) sum[c] += s.w_last * p[c];
    }
    for (int c = 0; c < 4; ++c) line[c] = sum[c] * s.norm;
    line += 4;
  }
}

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

  const std::vector<CoverSpan> cols = cover_spans(image.width, size.width);
  const std::vector<CoverSpan> rows = cover_spans(image.height, size.height);
  const std::size_t out_row = std::size_t{size.width} * 4;
  std::vector<float> line(out_row);
  std::vector<float> acc(out_row * size.height);
  // A source row shared by two output rows is reduced once.
  std::uint64_t line_row = UINT64_MAX;
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const CoverSpan& s = rows[y];
    float* out = acc.data() + std::size_t{y} * out_row;
    for (std::uint64_t r = s.first; r <= s.last; ++r) {
      if (r != line_row) {
        reduce_row(image.rgba.data() + r * in_w * 4, cols, line.data());
        line_row = r;
      }
      const float w = (r == s.first ? s.w_first : r == s.last ? s.w_last : 1.0f) * s.norm;
      for (std::size_t i = 0; i < out_row; ++i) out[i] += w * line[i];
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
