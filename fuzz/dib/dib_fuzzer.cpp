// libFuzzer target: bitmap decoding, and for small results the thumbnail,
// the fingerprint and a round trip through the CF_DIB writer.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rich/dib_decode.h"
#include "rich/dib_encode.h"
#include "rich/fingerprint.h"
#include "rich/thumbnail.h"

namespace {
constexpr std::uint64_t kRoundTripMaxPixels = 1 << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta::rich;
  ImageResult<Image> decoded = decode_dib(std::span(data, size));
  if (!decoded.ok()) return 0;
  const Image& image = decoded.value();
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels == 0 || pixels > kMaxImagePixels || image.rgba.size() != pixels * 4) std::abort();
  if (pixels > kRoundTripMaxPixels) return 0;
  if (!make_thumbnail(image).ok()) std::abort();
  ImageResult<Image> again = decode_dib(image_to_dib(image));
  if (!again.ok() || again.value().rgba != image.rgba) std::abort();
  if (image_fingerprint(again.value()) != image_fingerprint(image)) std::abort();
  return 0;
}
