// Clipboard image to stored PNG, thumbnail, fingerprint and label.
#include "rich/image_pipeline.h"

#include "rich/dib_decode.h"
#include "rich/fingerprint.h"
#include "rich/thumbnail.h"

namespace pelta::rich {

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
  std::vector<std::uint8_t> png;
  if (kind == ClipboardImageKind::kPng) {
    png.assign(bytes.begin(), bytes.end());
  } else {
    ImageResult<std::vector<std::uint8_t>> encoded = encode_png(image, options);
    if (!encoded.ok()) {
      result.outcome = Outcome::kDecodeFailed;
      result.kind = encoded.kind();
      return result;
    }
    png = std::move(encoded).value();
  }
  if (png.size() > kMaxStoredPngBytes) {
    result.outcome = Outcome::kStoredTooLarge;
    result.stored_bytes = png.size();
    return result;
  }
  ImageResult<std::vector<std::uint8_t>> thumb = make_thumbnail_png(image, options);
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
  result.image.hash = image_fingerprint(image);
  result.image.label = image_label(image.width, image.height);
  return result;
}

}  // namespace pelta::rich
