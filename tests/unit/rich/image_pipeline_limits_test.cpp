// Tests of the image pipeline at its limits: pictures over 40 megapixels,
// PNGs over 20 MiB, and the stronger re-encoding before a refusal. Kept out
// of the ThreadSanitizer run because the pictures are large.
#include <gtest/gtest.h>

#include <algorithm>

#include "rich/dib_encode.h"
#include "rich/image_pipeline.h"
#include "rich/png_codec.h"
#include "unit/rich/image_builders.h"

namespace pelta::rich {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ImagePipelineLimits, ReportsEachFailureStage) {
  ImagePipelineResult huge = prepare_clipboard_image(
      ClipboardImageKind::kDib, testing::build_dib({40, 8000, 5001, 32, 0, 0, {}, {}, {}}));
  EXPECT_EQ(huge.outcome, ImagePipelineResult::Outcome::kDecodeFailed);
  EXPECT_EQ(huge.kind, ImageErrorKind::kTooLarge);

  ImagePipelineResult junk = prepare_clipboard_image(ClipboardImageKind::kPng, Bytes{1, 2, 3});
  EXPECT_EQ(junk.outcome, ImagePipelineResult::Outcome::kDecodeFailed);
  EXPECT_EQ(junk.kind, ImageErrorKind::kDamaged);

  // Noise does not compress: a 2800 × 2000 picture makes a PNG over 20 MiB.
  Image noise{2800, 2000, Bytes(2800 * 2000 * 4)};
  std::uint32_t state = 12345;
  for (auto& b : noise.rgba) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  ImagePipelineResult big = prepare_clipboard_image(ClipboardImageKind::kDib, image_to_dib(noise));
  EXPECT_EQ(big.outcome, ImagePipelineResult::Outcome::kStoredTooLarge);
  EXPECT_GT(big.stored_bytes, kMaxStoredPngBytes);
}

TEST(ImagePipelineLimits, FallsBackToStrongerCompressionBeforeRefusing) {
  // One noise row repeated: the fast settings (Sub filter, run-length
  // matching) cannot shrink it below 20 MiB, the default ones (Up filter,
  // full matching) shrink it to almost nothing.
  Image stripes{2400, 2400, Bytes(2400 * 2400 * 4)};
  std::uint32_t state = 99;
  for (std::size_t i = 0; i < 2400 * 4; ++i) {
    state = state * 1664525u + 1013904223u;
    stripes.rgba[i] = static_cast<std::uint8_t>(state >> 24);
  }
  for (std::size_t y = 1; y < 2400; ++y) {
    std::copy_n(stripes.rgba.begin(), 2400 * 4, stripes.rgba.begin() + y * 2400 * 4);
  }
  ASSERT_GT(encode_png(stripes).value().size(), kMaxStoredPngBytes);
  ImagePipelineResult r = prepare_clipboard_image(ClipboardImageKind::kDib, image_to_dib(stripes));
  ASSERT_EQ(r.outcome, ImagePipelineResult::Outcome::kReady);
  EXPECT_LT(r.image.png.size(), kMaxStoredPngBytes);
  ImageResult<Image> back = decode_clipboard_png(r.image.png);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().rgba, stripes.rgba);
}

}  // namespace
}  // namespace pelta::rich
