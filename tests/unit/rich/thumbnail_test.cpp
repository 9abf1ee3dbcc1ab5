// Tests of the thumbnail size rule, the area averaging and the image
// pipeline that capture runs.
#include "rich/thumbnail.h"

#include <gtest/gtest.h>

#include "rich/dib_decode.h"
#include "rich/dib_encode.h"
#include "rich/fingerprint.h"
#include "rich/image_pipeline.h"
#include "unit/rich/image_builders.h"

namespace pelta::rich {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ThumbnailSize, FitsTheBoxWithoutEnlarging) {
  struct Case {
    std::uint32_t w, h, tw, th;
    bool downscaled;
  } cases[] = {
      {1920, 1080, 400, 225, true}, {300, 200, 300, 200, false},  {400, 250, 400, 250, false},
      {800, 500, 400, 250, true},   {401, 1, 400, 1, true},       {1, 10000, 1, 250, true},
      {100000, 1, 400, 1, true},    {1080, 1920, 141, 250, true}, {1, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    ThumbnailSize s = thumbnail_size(c.w, c.h);
    EXPECT_EQ(s.width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.th) << c.w << "x" << c.h;
    EXPECT_EQ(s.downscaled, c.downscaled) << c.w << "x" << c.h;
  }
}

Image gray_row(std::uint32_t width, std::uint32_t height, std::uint8_t (*value)(std::uint32_t)) {
  Image image{width, height, Bytes(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t{y} * width + x) * 4];
      p[0] = p[1] = p[2] = value(x);
      p[3] = 255;
    }
  }
  return image;
}

TEST(MakeThumbnail, AveragesCoveredAreaWithPartialWeights) {
  // 1000 → 400 columns: each output pixel covers 2.5 source pixels. With
  // the pattern 0, 100, 200 the first covers 0 + 100 + half of 200, the
  // second half of 200 + 0 + 100: both 200 / 2.5 = 80.
  Image src = gray_row(1000, 1, [](std::uint32_t x) -> std::uint8_t { return (x % 3) * 100; });
  ImageResult<Image> thumb = make_thumbnail(src);
  ASSERT_TRUE(thumb.ok());
  ASSERT_EQ(thumb.value().width, 400u);
  ASSERT_EQ(thumb.value().height, 1u);
  EXPECT_EQ(thumb.value().rgba[0], 80);
  EXPECT_EQ(thumb.value().rgba[4], 80);
  EXPECT_EQ(thumb.value().rgba[3], 255);

  // 800 × 2 alternating black and white → 400 × 1 of 127.5, rounded.
  Image stripes = gray_row(800, 2, [](std::uint32_t x) -> std::uint8_t { return x % 2 ? 255 : 0; });
  ImageResult<Image> half = make_thumbnail(stripes);
  ASSERT_TRUE(half.ok());
  EXPECT_EQ(half.value().rgba[0], 128);
  EXPECT_EQ(half.value().rgba[399 * 4], 128);
}

TEST(MakeThumbnail, FlatColourStaysExactAndSmallPicturesStay) {
  Image flat{1920, 1080, Bytes(1920 * 1080 * 4)};
  for (std::size_t i = 0; i < flat.rgba.size(); i += 4) {
    flat.rgba[i] = 17;
    flat.rgba[i + 1] = 99;
    flat.rgba[i + 2] = 254;
    flat.rgba[i + 3] = 1;
  }
  ImageResult<Image> thumb = make_thumbnail(flat);
  ASSERT_TRUE(thumb.ok());
  EXPECT_EQ(thumb.value().width, 400u);
  EXPECT_EQ(thumb.value().height, 225u);
  for (std::size_t i = 0; i < thumb.value().rgba.size(); i += 4) {
    ASSERT_EQ(thumb.value().rgba[i], 17);
    ASSERT_EQ(thumb.value().rgba[i + 1], 99);
    ASSERT_EQ(thumb.value().rgba[i + 2], 254);
    ASSERT_EQ(thumb.value().rgba[i + 3], 1);
  }

  Image small = testing::sample_image(300, 200);
  ImageResult<Image> same = make_thumbnail(small);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same.value().rgba, small.rgba);
}

TEST(MakeThumbnail, ShortBufferIsDamaged) {
  Image broken{1000, 10, Bytes(1000 * 10 * 4 - 1)};
  EXPECT_EQ(make_thumbnail(broken).kind(), ImageErrorKind::kDamaged);
}

TEST(ImagePipeline, ScreenshotBitmapBecomesPngThumbAndHash) {
  Image shot = testing::sample_image(1920, 1080);
  Bytes dib = image_to_dib(shot);
  ImagePipelineResult r = prepare_clipboard_image(ClipboardImageKind::kDib, dib);
  ASSERT_EQ(r.outcome, ImagePipelineResult::Outcome::kReady);
  EXPECT_EQ(r.image.width, 1920u);
  EXPECT_EQ(r.image.height, 1080u);
  EXPECT_EQ(r.image.label, "Image 1920 \u00d7 1080");
  EXPECT_EQ(r.image.hash, image_fingerprint(shot));
  ImageResult<Image> png = decode_clipboard_png(r.image.png);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.value().rgba, shot.rgba);
  ImageResult<Image> thumb = decode_clipboard_png(r.image.thumb);
  ASSERT_TRUE(thumb.ok());
  EXPECT_EQ(thumb.value().width, 400u);
  EXPECT_EQ(thumb.value().height, 225u);

  // The same picture offered as PNG is stored unchanged with the same hash.
  ImagePipelineResult as_png = prepare_clipboard_image(ClipboardImageKind::kPng, r.image.png);
  ASSERT_EQ(as_png.outcome, ImagePipelineResult::Outcome::kReady);
  EXPECT_EQ(as_png.image.png, r.image.png);
  EXPECT_EQ(as_png.image.hash, r.image.hash);
}

TEST(ImagePipeline, ReportsEachFailureStage) {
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

}  // namespace
}  // namespace pelta::rich
