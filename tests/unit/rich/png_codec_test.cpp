// Tests of the PNG decoder (every colour type and depth) and encoder.
#include "rich/png_codec.h"

#include <gtest/gtest.h>

#include "rich/image.h"
#include "unit/rich/image_builders.h"

namespace pelta::rich {
namespace {

using testing::build_png;
using testing::PngSpec;
using Rgba = std::vector<std::uint8_t>;

// Value-initialising the struct leaves the fields for the other colour types at zero. The sample
// is given at the depth of the image, so 200 matches an 8-bit gray of 200.
spng_trns gray_trns(std::uint16_t gray) {
  spng_trns t{};
  t.gray = gray;
  return t;
}
spng_trns rgb_trns(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  spng_trns t{};
  t.red = r;
  t.green = g;
  t.blue = b;
  return t;
}
// Entry i is the alpha of palette index i. The list may be shorter than the palette, and the
// indices it leaves out are opaque: with {0, 128}, index 2 decodes with alpha 255. It must not
// exceed the 256 entries of type3_alpha.
spng_trns palette_trns(std::initializer_list<std::uint8_t> alphas) {
  spng_trns t{};
  t.n_type3_entries = static_cast<std::uint32_t>(alphas.size());
  std::size_t i = 0;
  for (std::uint8_t a : alphas) t.type3_alpha[i++] = a;
  return t;
}
// The fourth field is 0 in each entry, yet palette2 expects alpha 255, because transparency comes
// from tRNS alone.
const std::vector<spng_plte_entry> kPalette = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};

// `spec.raw` holds the samples in the PNG's own layout, while `expected` is 8-bit RGBA whatever
// the source depth was.
struct DecodeCase {
  const char* name;
  PngSpec spec;
  Rgba expected;  // 2 × 2, rows top-down
};

// Samples under 8 bits are packed from the high bit down, and each row starts on a new byte. In
// gray2 the byte 0xE0 is 11 10 00 00 in binary, so its two pixels are 3 and 2, scaled by 85 to 255
// and 170; the last four bits are padding. In gray4 the factor is 17, so 0xF5 gives 255 and 85.
// 16-bit samples keep only their high byte: 0x1234 becomes 0x12.
TEST(DecodeClipboardPng, EveryColourTypeAndDepth) {
  constexpr std::uint8_t G = SPNG_COLOR_TYPE_GRAYSCALE, RGB = SPNG_COLOR_TYPE_TRUECOLOR,
                         P = SPNG_COLOR_TYPE_INDEXED, GA = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                         RGBA = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  // A tRNS colour makes the matching pixel transparent but keeps its colour, so gray 200 becomes
  // 200, 200, 200, 0. In palette2 the byte 0x60 is 01 10 00 00 and selects entries 1 and 2.
  const DecodeCase cases[] = {
      {"gray1",
       {2, 2, G, 1, 0, {0x80, 0x40}, {}, {}},
       {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"gray2",
       {2, 2, G, 2, 0, {0xE0, 0x40}, {}, {}},
       {255, 255, 255, 255, 170, 170, 170, 255, 85, 85, 85, 255, 0, 0, 0, 255}},
      {"gray4",
       {2, 2, G, 4, 0, {0xF5, 0x0A}, {}, {}},
       {255, 255, 255, 255, 85, 85, 85, 255, 0, 0, 0, 255, 170, 170, 170, 255}},
      {"gray8 tRNS",
       {2, 2, G, 8, 0, {0, 200, 50, 255}, {}, gray_trns(200)},
       {0, 0, 0, 255, 200, 200, 200, 0, 50, 50, 50, 255, 255, 255, 255, 255}},
      {"gray16",
       {2, 2, G, 16, 0, {0x12, 0x34, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00}, {}, {}},
       {0x12, 0x12, 0x12, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0x80, 0x80, 0x80, 255}},
      {"rgb8 tRNS",
       {2, 2, RGB, 8, 0, {1, 2, 3, 10, 20, 30, 4, 5, 6, 7, 8, 9}, {}, rgb_trns(10, 20, 30)},
       {1, 2, 3, 255, 10, 20, 30, 0, 4, 5, 6, 255, 7, 8, 9, 255}},
      {"rgb16",
       {2,
        2,
        RGB,
        16,
        0,
        {0x10, 0, 0x20, 0, 0x30, 0, 0x40, 0, 0x50, 0, 0x60, 0,
         0x70, 0, 0x80, 0, 0x90, 0, 0xA0, 0, 0xB0, 0, 0xC0, 0},
        {},
        {}},
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 0x70, 0x80, 0x90, 255, 0xA0, 0xB0, 0xC0,
        255}},
      {"palette1",
       {2, 2, P, 1, 0, {0x40, 0x80}, {kPalette[0], kPalette[1]}, palette_trns({0})},
       {10, 20, 30, 0, 40, 50, 60, 255, 40, 50, 60, 255, 10, 20, 30, 0}},
      {"palette2",
       {2, 2, P, 2, 0, {0x60, 0x00}, kPalette, {}},
       {40, 50, 60, 255, 70, 80, 90, 255, 10, 20, 30, 255, 10, 20, 30, 255}},
      {"palette4",
       {2, 2, P, 4, 0, {0x12, 0x01}, kPalette, palette_trns({0, 128})},
       {40, 50, 60, 128, 70, 80, 90, 255, 10, 20, 30, 0, 40, 50, 60, 128}},
      {"palette8",
       {2, 2, P, 8, 0, {0, 1, 2, 2}, kPalette, palette_trns({0, 128})},
       {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 70, 80, 90, 255}},
      {"gray-alpha8",
       {2, 2, GA, 8, 0, {10, 0, 20, 128, 30, 255, 40, 1}, {}, {}},
       {10, 10, 10, 0, 20, 20, 20, 128, 30, 30, 30, 255, 40, 40, 40, 1}},
      {"gray-alpha16",
       {2,
        2,
        GA,
        16,
        0,
        {0x10, 0, 0xFF, 0, 0x20, 0, 0x80, 0, 0x30, 0, 0, 0, 0x40, 0, 0x01, 0},
        {},
        {}},
       {0x10, 0x10, 0x10, 255, 0x20, 0x20, 0x20, 0x80, 0x30, 0x30, 0x30, 0, 0x40, 0x40, 0x40, 1}},
      {"rgba8 interlaced",
       {2, 2, RGBA, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"rgba16",
       {2,
        2,
        RGBA,
        16,
        0,
        {1, 0, 2,  0, 3,  0, 4,  0, 5,  0, 6,  0, 7,  0, 8,  0,
         9, 0, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 15, 0, 16, 0},
        {},
        {}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> png = build_png(c.spec);
    // build_png returns an empty vector when encoding fails, so this separates a mistake in the
    // table from a fault in the decoder.
    ASSERT_FALSE(png.empty());
    ImageResult<Image> decoded = decode_clipboard_png(png);
    ASSERT_TRUE(decoded.ok()) << image_error_text(decoded.kind());
    EXPECT_EQ(decoded.value().width, 2u);
    EXPECT_EQ(decoded.value().height, 2u);
    EXPECT_EQ(decoded.value().rgba, c.expected);
  }
}

// A 2 × 2 interlaced picture has pixels in only three of the seven Adam7 passes. This one fills
// all seven, and its sides are not multiples of 8, so the passes also end in partial blocks.
TEST(DecodeClipboardPng, InterlacedLargerPicture) {
  Image image = testing::sample_image(37, 23);
  PngSpec spec{37, 23, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, 1, image.rgba, {}, {}};
  ImageResult<Image> decoded = decode_clipboard_png(build_png(spec));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value().rgba, image.rgba);
}

// Builds just the signature and an IHDR chunk, 33 bytes, without any image data. The size can then
// be huge at no cost in memory.
std::vector<std::uint8_t> header_only(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (std::uint32_t v : {width, height}) {
    // PNG stores integers with the high byte first, unlike a DIB: 8000 becomes 0, 0, 0x1F, 0x40.
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  // Bit depth 8, colour type 6, then zeros for compression, filter and interlace. The last four
  // zeros stand in the place of the CRC, which is not computed, so a kTooLarge result must be
  // reached without relying on a correct checksum.
  png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return png;
}

// The 23-byte case stops one byte before the end of the height field, which ends at offset 24. In
// the overflowing case the product of the sides is 1 in 32-bit arithmetic, so a narrow
// multiplication would let it pass as a single pixel.
TEST(DecodeClipboardPng, RejectsDamagedAndOversizedInput) {
  std::vector<std::uint8_t> good =
      build_png({2, 2, SPNG_COLOR_TYPE_GRAYSCALE, 8, 0, {1, 2, 3, 4}, {}, {}});
  std::vector<std::uint8_t> bad_signature = good;
  bad_signature[1] = 'X';
  std::vector<std::uint8_t> no_ihdr = good;
  // Offset 12 is the first letter of the chunk type, after the 8-byte signature and the 4-byte
  // length.
  no_ihdr[12] = 'X';
  // Removes the 12-byte IEND chunk and 8 more bytes from the image data before it.
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 20);
  std::vector<std::uint8_t> bad_crc = good;
  // The CRC follows 8 bytes of signature, 8 of length and type and 13 of IHDR data, hence offset
  // 29.
  bad_crc[29] ^= 0xFF;  // IHDR CRC

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ImageErrorKind kind;
  } cases[] = {
      {"empty", {}, ImageErrorKind::kDamaged},
      {"23 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 23),
       ImageErrorKind::kDamaged},
      {"signature", bad_signature, ImageErrorKind::kDamaged},
      {"no IHDR", no_ihdr, ImageErrorKind::kDamaged},
      {"truncated", truncated, ImageErrorKind::kDamaged},
      {"IHDR crc", bad_crc, ImageErrorKind::kDamaged},
      {"8000x5001 header", header_only(8000, 5001), ImageErrorKind::kTooLarge},
      {"overflowing size", header_only(0xFFFFFFFF, 0xFFFFFFFF), ImageErrorKind::kTooLarge},
      {"8000x5000 without data", header_only(8000, 5000), ImageErrorKind::kDamaged},
      {"zero width", header_only(0, 5), ImageErrorKind::kDamaged},
  };
  for (const Case& c : cases) {
    ImageResult<Image> r = decode_clipboard_png(c.bytes);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.kind(), c.kind) << c.name;
  }
}

// The options may change the size of the file but never the pixels, so each set must decode back
// to the same bytes.
TEST(EncodePng, RoundTripsWithEveryOptionSet) {
  Image image = testing::sample_image(64, 48);
  for (const PngEncodeOptions& options :
       {PngEncodeOptions{}, library_default_png_options(), PngEncodeOptions{0, 0, 0}}) {
    ImageResult<std::vector<std::uint8_t>> png = encode_png(image, options);
    ASSERT_TRUE(png.ok());
    // 8-bit RGBA: bit depth 8, colour type 6 in the IHDR.
    EXPECT_EQ(png.value()[24], 8);
    EXPECT_EQ(png.value()[25], 6);
    ImageResult<Image> back = decode_clipboard_png(png.value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().rgba, image.rgba);
  }
}

// 2 × 2 pixels need 16 bytes and get 15. The 0 × 0 image has a consistent, empty buffer and is
// still refused.
TEST(EncodePng, RejectsInconsistentPixels) {
  EXPECT_EQ(encode_png(Image{2, 2, std::vector<std::uint8_t>(15)}).kind(),
            ImageErrorKind::kDamaged);
  EXPECT_EQ(encode_png(Image{0, 0, {}}).kind(), ImageErrorKind::kDamaged);
}

// These texts are part of longer messages, such as the one png_to_dib returns, so rewording one
// changes those too. The label uses the multiplication sign, not the letter x.
TEST(ImageError, TextsAndLabel) {
  EXPECT_EQ(image_error_text(ImageErrorKind::kUnsupportedFormat), "unsupported image format");
  EXPECT_EQ(image_error_text(ImageErrorKind::kTooLarge), "image too large");
  EXPECT_EQ(image_error_text(ImageErrorKind::kDamaged), "damaged image data");
  EXPECT_EQ(image_label(1920, 1080), "Image 1920 \u00d7 1080");
}

}  // namespace
}  // namespace pelta::rich
