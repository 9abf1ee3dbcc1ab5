// libFuzzer target: the whole capture pipeline from clipboard bitmap bytes:
// decode, PNG encode, thumbnail and fingerprint (with its helper thread for
// larger pictures). A ready result must decode back to the same picture.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rich/dib_decode.h"
#include "rich/fingerprint.h"
#include "rich/image_pipeline.h"
#include "rich/png_codec.h"
#include "rich/thumbnail.h"

namespace {

// Large enough that the helper thread runs, small enough for many runs a
// second; bigger pictures only repeat the same loops.
constexpr std::uint64_t kMaxFuzzPixels = 1 << 19;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta::rich;
  const std::span bytes(data, size);
  {
    ImageResult<Image> probe = decode_dib(bytes);
    if (probe.ok() && std::uint64_t{probe.value().width} * probe.value().height > kMaxFuzzPixels) {
      return 0;
    }
  }
  const ImagePipelineResult result = prepare_clipboard_image(ClipboardImageKind::kDib, bytes);
  if (result.outcome != ImagePipelineResult::Outcome::kReady) return 0;
  const PreparedImage& prepared = result.image;
  if (prepared.png.size() > kMaxStoredPngBytes) std::abort();
  ImageResult<Image> stored = decode_clipboard_png(prepared.png);
  if (!stored.ok() || stored.value().width != prepared.width ||
      stored.value().height != prepared.height) {
    std::abort();
  }
  if (image_fingerprint(stored.value()) != prepared.hash) std::abort();
  ImageResult<Image> thumb = decode_clipboard_png(prepared.thumb);
  if (!thumb.ok() || thumb.value().width > kThumbMaxWidth ||
      thumb.value().height > kThumbMaxHeight) {
    std::abort();
  }
  return 0;
}
