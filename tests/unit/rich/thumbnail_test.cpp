// Tests of the thumbnail size rule and the area averaging.
#include "rich/thumbnail.h"

#include <gtest/gtest.h>

#include "unit/rich/image_builders.h"

namespace pelta::rich {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The box is 400 × 250, and the tighter side sets the scale: 1080 × 1920 shrinks by 250 / 1920, so
// its width is 140.625 and rounds to 141. A side that would round to zero stays 1, as for 100000 ×
// 1, and a picture that already fits keeps its size.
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

// Builds an opaque picture whose colour depends on the column alone. With equal rows the vertical
// averaging changes nothing, so the expected values can be worked out from one row.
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
  // Alpha is averaged with the same partial weights, and a constant 255 must come out as 255.
  EXPECT_EQ(thumb.value().rgba[3], 255);

  // 800 × 2 alternating black and white → 400 × 1 of 127.5, rounded.
  Image stripes = gray_row(800, 2, [](std::uint32_t x) -> std::uint8_t { return x % 2 ? 255 : 0; });
  ImageResult<Image> half = make_thumbnail(stripes);
  ASSERT_TRUE(half.ok());
  // Each output pixel covers 2 × 2 source pixels, 510 / 4 = 127.5, so 128 shows that a half rounds
  // up.
  EXPECT_EQ(half.value().rgba[0], 128);
  EXPECT_EQ(half.value().rgba[399 * 4], 128);
}

TEST(MakeThumbnail, FlatColourStaysExactAndSmallPicturesStay) {
  Image flat{1920, 1080, Bytes(1920 * 1080 * 4)};
  for (std::size_t i = 0; i < flat.rgba.size(); i += 4) {
    flat.rgba[i] = 17;
    flat.rgba[i + 1] = 99;
    flat.rgba[i + 2] = 254;
    // Alpha 1 is the hard case: colours multiplied by it in whole bytes would shrink to 0 or 1 and
    // could not be recovered.
    flat.rgba[i + 3] = 1;
  }
  ImageResult<Image> thumb = make_thumbnail(flat);
  ASSERT_TRUE(thumb.ok());
  EXPECT_EQ(thumb.value().width, 400u);
  EXPECT_EQ(thumb.value().height, 225u);
  // Each output pixel spans 4.8 × 4.8 source pixels, so the weights at its edges are fractions;
  // unless they add up to the full area, a flat colour would drift.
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

TEST(MakeThumbnail, ExtremeAspectRatios) {
  // 4,000,000 × 1: each of the 400 output pixels averages 10,000 columns.
  Image wide =
      gray_row(4'000'000, 1, [](std::uint32_t x) -> std::uint8_t { return x % 2 ? 255 : 0; });
  ImageResult<Image> w = make_thumbnail(wide);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.value().width, 400u);
  EXPECT_EQ(w.value().height, 1u);
  EXPECT_EQ(w.value().rgba[0], 128);
  // The blue byte of the last pixel: the final block must end exactly at the last column.
  EXPECT_EQ(w.value().rgba[399 * 4 + 2], 128);

  // 1 × 1,000,000: the rows 0–3999 go to the first output row.
  Image tall{1, 1'000'000, Bytes(4'000'000, 0)};
  for (std::size_t y = 0; y < 4000; ++y) tall.rgba[y * 4] = 200;
  ImageResult<Image> t = make_thumbnail(tall);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.value().width, 1u);
  EXPECT_EQ(t.value().height, 250u);
  EXPECT_EQ(t.value().rgba[0], 200);
  // With a width of 1 the second output row starts at byte 4; it covers rows 4000–7999 and must
  // take nothing from the bright rows above.
  EXPECT_EQ(t.value().rgba[4], 0);
}

TEST(MakeThumbnail, ShortBufferIsDamaged) {
  // One byte short of width × height × 4, so averaging the last pixel would read past the end of
  // the buffer.
  Image broken{1000, 10, Bytes(1000 * 10 * 4 - 1)};
  EXPECT_EQ(make_thumbnail(broken).kind(), ImageErrorKind::kDamaged);
}

}  // namespace
}  // namespace pelta::rich
