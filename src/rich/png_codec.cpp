// PNG decoder and encoder on top of libspng.
#include "rich/png_codec.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace pelta::rich {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kPngHeaderBytes = 24;  // signature, IHDR length, type, width, height

// Ancillary chunks (text, ICC profiles, unknown chunks) are parsed by
// libspng; cap what one PNG may make it hold so that a hostile file cannot
// make it allocate more than the pixels would.
constexpr std::size_t kMaxChunkBytes = std::size_t{16} * 1024 * 1024;
constexpr std::size_t kMaxChunkCacheBytes = std::size_t{64} * 1024 * 1024;

struct SpngCtxDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngCtxDeleter>;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// zlib cannot inflate more than about 1032 bytes from one compressed byte;
// the margin keeps the test below free of false alarms.
constexpr std::uint64_t kMaxInflateRatio = 1100;

// True when the IDAT chunks present are too short to hold the pixels the
// header announces, whatever the compression: the file is cut off or
// forged. Lets such input fail before the full pixel buffer is allocated.
bool idat_too_short(std::span<const std::uint8_t> png, std::uint32_t width, std::uint32_t height) {
  if (png.size() < 26) return false;
  std::uint64_t channels = 1;
  switch (png[25]) {
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      break;
  }
  const std::uint64_t pixel_bytes = std::uint64_t{width} * height * channels * png[24] / 8;
  std::uint64_t idat_bytes = 0;
  std::uint64_t pos = 8;
  while (pos + 8 <= png.size()) {
    const std::uint64_t length = read_be32(png.data() + pos);
    const std::uint8_t* type = png.data() + pos + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) idat_bytes += length;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    pos += 12 + length;
  }
  return idat_bytes * kMaxInflateRatio < pixel_bytes;
}

}  // namespace

PngEncodeOptions library_default_png_options() {
  return PngEncodeOptions{.compression_level = 6, .strategy = 1, .filter_choice = 248};
}

ImageResult<Image> decode_clipboard_png(std::span<const std::uint8_t> png) {
  if (png.size() < kPngHeaderBytes || std::memcmp(png.data(), kPngSignature, 8) != 0 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    return ImageErrorKind::kDamaged;
  }
  const std::uint32_t width = read_be32(png.data() + 16);
  const std::uint32_t height = read_be32(png.data() + 20);
  if (std::uint64_t{width} * height > kMaxImagePixels) return ImageErrorKind::kTooLarge;
  if (idat_too_short(png, width, height)) return ImageErrorKind::kDamaged;

  SpngCtx ctx(spng_ctx_new(0));
  if (!ctx) return ImageErrorKind::kDamaged;
  if (spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCacheBytes) != 0 ||
      spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) {
    return ImageErrorKind::kDamaged;
  }
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || ihdr.width != width || ihdr.height != height) {
    return ImageErrorKind::kDamaged;
  }
  std::size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0 ||
      size != std::uint64_t{width} * height * 4) {
    return ImageErrorKind::kDamaged;
  }
  Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(size);
  if (spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) !=
      0) {
    return ImageErrorKind::kDamaged;
  }
  return image;
}

ImageResult<std::vector<std::uint8_t>> encode_png(const Image& image,
                                                  const PngEncodeOptions& options) {
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels == 0 || image.rgba.size() != pixels * 4) return ImageErrorKind::kDamaged;
  if (pixels > kMaxImagePixels) return ImageErrorKind::kTooLarge;

  SpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return ImageErrorKind::kDamaged;
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0 ||
      spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, options.compression_level) != 0 ||
      spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, options.strategy) != 0 ||
      spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, options.filter_choice) != 0 ||
      spng_set_ihdr(ctx.get(), &ihdr) != 0) {
    return ImageErrorKind::kDamaged;
  }
  if (spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return ImageErrorKind::kDamaged;
  }
  std::size_t length = 0;
  int error = 0;
  std::unique_ptr<void, FreeDeleter> buffer(spng_get_png_buffer(ctx.get(), &length, &error));
  if (!buffer || error != 0) return ImageErrorKind::kDamaged;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

}  // namespace pelta::rich
