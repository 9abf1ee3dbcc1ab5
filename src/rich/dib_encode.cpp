// PNG to CF_DIB conversion for the clipboard writer.
#include "rich/dib_encode.h"

#include <string>

#include "rich/png_codec.h"

namespace pelta::rich {
namespace {

// Builds a 32-bit bitmap in memory from a PNG or from decoded pixels. png_to_dib decodes first and
// passes a failure on as an error text; otherwise image_to_dib writes the header through put_le32,
// then the flipped rows.
void put_le32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

std::vector<std::uint8_t> image_to_dib(const Image& image) {
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  const std::size_t pixel_bytes = row_bytes * image.height;
  // The zero fill matters: the header fields not written below, and the high bytes of the two
  // 16-bit ones, rely on it.
  std::vector<std::uint8_t> dib(kDibHeaderBytes + pixel_bytes, 0);
  std::uint8_t* h = dib.data();
  put_le32(h + 0, kDibHeaderBytes);
  put_le32(h + 4, image.width);
  put_le32(h + 8, image.height);
  h[12] = 1;            // planes
  h[14] = 32;           // bits per pixel
  put_le32(h + 16, 0);  // BI_RGB
  put_le32(h + 20, static_cast<std::uint32_t>(pixel_bytes));
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // For a height of 3, y = 0 copies image row 2. Rows need no padding because 4 bytes per pixel
    // already keeps them aligned.
    const std::uint8_t* src = image.rgba.data() + std::size_t{image.height - 1 - y} * row_bytes;
    std::uint8_t* dst = h + kDibHeaderBytes + std::size_t{y} * row_bytes;
    for (std::uint32_t x = 0; x < image.width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
  }
  return dib;
}

Result<std::vector<std::uint8_t>> png_to_dib(std::span<const std::uint8_t> png) {
  ImageResult<Image> decoded = decode_clipboard_png(png);
  if (!decoded.ok()) {
    return Error{"Couldn't read the saved image: " + std::string(image_error_text(decoded.kind()))};
  }
  return image_to_dib(decoded.value());
}

}  // namespace pelta::rich
