// Deterministic pictures for the benchmarks: a desktop screenshot (flat
// panels, text-like strokes, a photo-like area) at any size.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "rich/image.h"

namespace pelta::bench {

// With `noisy` false the text is drawn as bars and the photo area is
// smooth, so that very large pictures still compress under the stored-PNG
// limit with the fast encoder settings.
inline rich::Image synthetic_screenshot(std::uint32_t width, std::uint32_t height,
                                        bool noisy = true) {
  rich::Image image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::uint32_t seed = 2463534242u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  const std::uint32_t photo_x0 = width / 2, photo_y0 = height / 3;
  const std::uint32_t photo_x1 = width * 9 / 10, photo_y1 = height * 5 / 6;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t{y} * width + x) * 4];
      std::uint8_t r, g, b;
      if (y < 40) {  // title bar
        r = 32, g = 36, b = 44;
      } else if (x < width / 5) {  // side panel
        r = 243, g = 244, b = 246;
      } else {
        r = g = b = 255;
      }
      // Text lines: short dark strokes on a 20-pixel line grid.
      const std::uint32_t line = y % 20;
      const bool stroke = noisy ? line >= 5 && line < 15 && (x / 7) % 11 != 0 && (next() & 7) < 3
                                : line >= 8 && line < 11 && (x / 50) % 3 != 0;
      if (y > 50 && stroke) {
        r = g = b = static_cast<std::uint8_t>(noisy ? 30 + (next() & 63) : 40);
      }
      if (x >= photo_x0 && x < photo_x1 && y >= photo_y0 && y < photo_y1) {
        const double fx = x * 0.013, fy = y * 0.017;
        const std::uint32_t grain = noisy ? 15 : 0;
        r = static_cast<std::uint8_t>(128 + 90 * std::sin(fx) + (next() & grain));
        g = static_cast<std::uint8_t>(120 + 80 * std::cos(fy) + (next() & grain));
        b = static_cast<std::uint8_t>(110 + 70 * std::sin(fx + fy) + (next() & grain));
      }
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
    }
  }
  return image;
}

}  // namespace pelta::bench
