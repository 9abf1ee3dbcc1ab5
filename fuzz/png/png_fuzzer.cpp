// libFuzzer target: PNG decoding, then for small pictures an encode and
// decode round trip and the bitmap conversion.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rich/dib_encode.h"
#include "rich/png_codec.h"

namespace {
constexpr std::uint64_t kRoundTripMaxPixels = 1 << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta::rich;
  ImageResult<Image> decoded = decode_clipboard_png(std::span(data, size));
  (void)png_to_dib(std::span(data, size));
  if (!decoded.ok()) return 0;
  const Image& image = decoded.value();
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels == 0 || pixels > kMaxImagePixels || image.rgba.size() != pixels * 4) std::abort();
  if (pixels > kRoundTripMaxPixels) return 0;
  ImageResult<std::vector<std::uint8_t>> png = encode_png(image);
  if (!png.ok()) std::abort();
  ImageResult<Image> again = decode_clipboard_png(png.value());
  if (!again.ok() || again.value().rgba != image.rgba) std::abort();
  return 0;
}
