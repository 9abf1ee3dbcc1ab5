// Tests of the image pipeline that capture runs: decode, PNG, thumbnail,
// fingerprint and label, with the helper thread of large pictures.
#include "rich/image_pipeline.h"

#include <gtest/gtest.h>

#include "rich/dib_encode.h"
#include "rich/fingerprint.h"
#include "unit/rich/image_builders.h"

namespace pelta::rich {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ImagePipeline, ScreenshotBitmapBecomesPngThumbAndHash) {
  Image shot = testing::sample_image(1920, 1080);
  Bytes dib = image_to_dib(shot);
  ImagePipelineResult r = prepare_clipboard_image(ClipboardImageKind::kDib, dib);
  ASSERT_EQ(r.outcome, ImagePipelineResult::Outcome::kReady);
  EXPECT_EQ(r.image.width, 1920u);
  EXPECT_EQ(r.image.height, 1080u);
  EXPECT_EQ(r.image.label, "Image 1920 \u00d7 1080");
  // The expected hash comes from the source pixels, so it also proves that the trip through the
  // bitmap lost nothing.
  EXPECT_EQ(r.image.hash, image_fingerprint(shot));
  ImageResult<Image> png = decode_clipboard_png(r.image.png);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.value().rgba, shot.rgba);
  ImageResult<Image> thumb = decode_clipboard_png(r.image.thumb);
  ASSERT_TRUE(thumb.ok());
  // The thumbnail keeps the proportions: 1920 / 400 is 4.8, and 1080 / 4.8 is 225.
  EXPECT_EQ(thumb.value().width, 400u);
  EXPECT_EQ(thumb.value().height, 225u);

  // The same picture offered as PNG is stored unchanged with the same hash.
  ImagePipelineResult as_png = prepare_clipboard_image(ClipboardImageKind::kPng, r.image.png);
  ASSERT_EQ(as_png.outcome, ImagePipelineResult::Outcome::kReady);
  EXPECT_EQ(as_png.image.png, r.image.png);
  EXPECT_EQ(as_png.image.hash, r.image.hash);
}

// 300 × 200 is 60,000 pixels, against 480,000 in the next test, which is above the threshold for
// the helper thread.
TEST(ImagePipeline, SmallPicturesRunOnTheCallingThread) {
  Image small = testing::sample_image(300, 200);
  ImagePipelineResult r = prepare_clipboard_image(ClipboardImageKind::kDib, image_to_dib(small));
  ASSERT_EQ(r.outcome, ImagePipelineResult::Outcome::kReady);
  EXPECT_EQ(r.image.hash, image_fingerprint(small));
  ImageResult<Image> thumb = decode_clipboard_png(r.image.thumb);
  ASSERT_TRUE(thumb.ok());
  EXPECT_EQ(thumb.value().rgba, small.rgba);  // 300 × 200 is kept whole
}

TEST(ImagePipeline, LargePicturesAreFinishedOnOneThreadWhenNoHelperStarts) {
  Image shot = testing::sample_image(800, 600);  // above kParallelMinPixels
  Bytes dib = image_to_dib(shot);
  const ImagePipelineResult parallel = prepare_clipboard_image(ClipboardImageKind::kDib, dib);
  // The switch affects later calls too, so it is turned off again before the first ASSERT; a
  // failing ASSERT leaves the test and would otherwise keep it on for the tests that follow.
  fail_helper_thread_for_testing(true);
  const ImagePipelineResult alone = prepare_clipboard_image(ClipboardImageKind::kDib, dib);
  fail_helper_thread_for_testing(false);
  ASSERT_EQ(alone.outcome, ImagePipelineResult::Outcome::kReady);
  // Results must match byte for byte, not just in their pixels: whether a helper thread was
  // available may not show in what is stored. This relies on the encoder giving the same output
  // for the same input.
  EXPECT_EQ(alone.image.png, parallel.image.png);
  EXPECT_EQ(alone.image.thumb, parallel.image.thumb);
  EXPECT_EQ(alone.image.hash, parallel.image.hash);
}

}  // namespace
}  // namespace pelta::rich
