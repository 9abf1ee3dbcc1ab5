// Builders of small bitmaps and PNG files for the image tests.
#pragma once

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "rich/image.h"

namespace pelta::rich::testing {

// A DIB: header of `header_size` bytes (fields of BITMAPINFOHEADER filled
// in, the rest zero), then `extra` (masks or palette), then `pixels`.
struct DibSpec {
  std::uint32_t header_size = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bit_count = 32;
  std::uint32_t compression = 0;
  std::uint32_t clr_used = 0;
  std::vector<std::uint32_t> header_masks;  // written at offset 40 onwards
  std::vector<std::uint8_t> extra;
  std::vector<std::uint8_t> pixels;
};

inline void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = static_cast<std::uint8_t>(x);
  v[at + 1] = static_cast<std::uint8_t>(x >> 8);
  v[at + 2] = static_cast<std::uint8_t>(x >> 16);
  v[at + 3] = static_cast<std::uint8_t>(x >> 24);
}

inline std::vector<std::uint8_t> build_dib(const DibSpec& s) {
  std::vector<std::uint8_t> v(s.header_size, 0);
  put32(v, 0, s.header_size);
  put32(v, 4, static_cast<std::uint32_t>(s.width));
  put32(v, 8, static_cast<std::uint32_t>(s.height));
  v[12] = 1;
  v[14] = static_cast<std::uint8_t>(s.bit_count);
  v[15] = static_cast<std::uint8_t>(s.bit_count >> 8);
  put32(v, 16, s.compression);
  put32(v, 32, s.clr_used);
  for (std::size_t i = 0; i < s.header_masks.size(); ++i) put32(v, 40 + 4 * i, s.header_masks[i]);
  v.insert(v.end(), s.extra.begin(), s.extra.end());
  v.insert(v.end(), s.pixels.begin(), s.pixels.end());
  return v;
}

inline std::vector<std::uint8_t> le32s(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> v(values.size() * 4);
  std::size_t i = 0;
  for (std::uint32_t x : values) put32(v, 4 * i++, x);
  return v;
}

// A picture with some structure: gradients, flat areas and alpha.
inline Image sample_image(std::uint32_t width, std::uint32_t height) {
  Image image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 3);
      p[2] = (x / 16 + y / 16) % 2 ? 200 : 40;
      p[3] = static_cast<std::uint8_t>(255 - (x % 5));
    }
  }
  return image;
}

// Encodes raw scanline data (the PNG's own sample layout, 16-bit samples
// big-endian) with any colour type, depth and interlacing.
struct PngSpec {
  std::uint32_t width = 2;
  std::uint32_t height = 2;
  std::uint8_t color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  std::uint8_t bit_depth = 8;
  std::uint8_t interlace = 0;
  std::vector<std::uint8_t> raw;  // rows without filter bytes, tightly packed per row
  std::vector<spng_plte_entry> palette;
  std::optional<spng_trns> trns;
};

inline std::vector<std::uint8_t> build_png(const PngSpec& s) {
  struct Free {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
  };
  std::unique_ptr<spng_ctx, Free> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{s.width, s.height, s.bit_depth, s.color_type, 0, 0, s.interlace};
  spng_set_ihdr(ctx.get(), &ihdr);
  if (!s.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(s.palette.size());
    for (std::size_t i = 0; i < s.palette.size(); ++i) plte.entries[i] = s.palette[i];
    spng_set_plte(ctx.get(), &plte);
  }
  if (s.trns) {
    spng_trns trns = *s.trns;
    spng_set_trns(ctx.get(), &trns);
  }
  std::vector<std::uint8_t> raw = s.raw;
  if (spng_encode_image(ctx.get(), raw.data(), raw.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE) !=
      0) {
    return {};
  }
  std::size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buf),
                                static_cast<std::uint8_t*>(buf) + len);
  std::free(buf);
  return out;
}

}  // namespace pelta::rich::testing
