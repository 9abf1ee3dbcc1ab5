// Clipboard image to stored PNG, thumbnail, fingerprint and label.
#include "rich/image_pipeline.h"

#include <atomic>
#include <future>
#include <system_error>

#include "rich/dib_decode.h"
#include "rich/fingerprint.h"
#include "rich/thumbnail.h"

namespace pelta::rich {
namespace {

std::atomic<bool> g_fail_helper_for_testing{false};

}  // namespace

void fail_helper_thread_for_testing(bool fail) { g_fail_helper_for_testing = fail; }

ImagePipelineResult prepare_clipboard_image(ClipboardImageKind kind,
                                            std::span<const std::uint8_t> bytes,
                                            const PngEncodeOptions& options) {
  using Outcome = ImagePipelineResult::Outcome;
  ImagePipelineResult result;
  ImageResult<Image> decoded =
      kind == ClipboardImageKind::kPng ? decode_clipboard_png(bytes) : decode_dib(bytes);
  if (!decoded.ok()) {
    result.outcome = Outcome::kDecodeFailed;
    result.kind = decoded.kind();
    return result;
  }
  const Image& image = decoded.value();

  // The fingerprint and the thumbnail only read the pixels; for a large
  // picture they run on a helper thread while this one encodes the PNG.
  auto side_work = [&image, &options] {
    return std::make_pair(image_fingerprint(image), make_thumbnail_png(image, options));
  };
  bool parallel = std::uint64_t{image.width} * image.height >= kParallelMinPixels;
  std::future<decltype(side_work())> side;
  if (parallel) {
    // Without a helper thread (the system refused one) this thread does
    // the side work itself afterwards.
    try {
      if (!g_fail_helper_for_testing) side = std::async(std::launch::async, side_work);
    } catch (const std::system_error&) {
    }
    parallel = side.valid();
  }

  std::vector<std::uint8_t> png;
  ImageErrorKind encode_error = ImageErrorKind::kDamaged;
  bool encoded_ok = true;
  if (kind == ClipboardImageKind::kPng) {
    png.assign(bytes.begin(), bytes.end());
  } else {
    ImageResult<std::vector<std::uint8_t>> encoded = encode_png(image, options);
    encoded_ok = encoded.ok();
    if (encoded_ok) {
      png = std::move(encoded).value();
    } else {
      encode_error = encoded.kind();
    }
  }
  auto [hash, thumb] = parallel ? side.get() : side_work();

  if (!encoded_ok) {
    result.outcome = Outcome::kDecodeFailed;
    result.kind = encode_error;
    return result;
  }
  if (png.size() > kMaxStoredPngBytes && kind == ClipboardImageKind::kDib) {
    // The fast settings cost some size; before refusing a picture, try the
    // stronger default compression so that nothing the default would keep
    // is lost.
    ImageResult<std::vector<std::uint8_t>> smaller =
        encode_png(image, library_default_png_options());
    if (smaller.ok() && smaller.value().size() < png.size()) png = std::move(smaller).value();
  }
  if (png.size() > kMaxStoredPngBytes) {
    result.outcome = Outcome::kStoredTooLarge;
    result.stored_bytes = png.size();
    return result;
  }
  if (!thumb.ok()) {
    result.outcome = Outcome::kThumbnailFailed;
    result.kind = thumb.kind();
    return result;
  }
  result.outcome = Outcome::kReady;
  result.image.width = image.width;
  result.image.height = image.height;
  result.image.png = std::move(png);
  result.image.thumb = std::move(thumb).value();
  result.image.hash = std::move(hash);
  result.image.label = image_label(image.width, image.height);
  return result;
}

}  // namespace pelta::rich
