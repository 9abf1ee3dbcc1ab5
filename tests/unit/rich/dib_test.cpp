// Tests of the bitmap decoder and of the PNG → CF_DIB conversion.
#include <gtest/gtest.h>

#include "rich/dib_decode.h"
#include "rich/dib_encode.h"
#include "rich/fingerprint.h"
#include "rich/png_codec.h"
#include "unit/rich/image_builders.h"

namespace pelta::rich {
namespace {

using testing::build_dib;
using testing::DibSpec;
using testing::le32s;
using Bytes = std::vector<std::uint8_t>;

// One row of the table in DecodeDib.Layouts. The test builds `spec` into bytes, decodes them and
// compares the result with the other fields, so `expected` must hold exactly width × height × 4
// bytes.
struct LayoutCase {
  const char* name;
  // Filled by position in the cases below: header size, width, height, bit count, compression,
  // biClrUsed, header masks, extra bytes, pixels.
  DibSpec spec;
  std::uint32_t width, height;
  Bytes expected;  // RGBA, rows top-down
};

// A positive height stores the bottom row first and a negative one the top row first. In the first
// case the stored pixels start with 1, 2, 3, 4, but the result starts with 11, 10, 9, 0: the last
// stored row comes out on top, and blue, green, red become red, green, blue. The alpha 0 there
// survives because other pixels have alpha; only when every alpha is 0, as in the third case, does
// the picture become opaque.
TEST(DecodeDib, Layouts) {
  // Palette entries are stored as blue, green, red and an unused byte, so 0x00102030 written
  // little-endian decodes to 0x10, 0x20, 0x30. For the 10-bit masks, 0x201 shifted right by 2
  // gives 0x80, and the alpha 0x3F is simply the top byte of the pixel word.
  const LayoutCase cases[] = {
      {"rgb32 bottom-up keeps alpha",
       {40,
        2,
        2,
        32,
        0,
        0,
        {},
        {},
        {1, 2, 3, 4, 5, 6, 7, 8, /*top row:*/ 9, 10, 11, 0, 13, 14, 15, 16}},
       2,
       2,
       {11, 10, 9, 0, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}},
      {"rgb32 top-down",
       {40, 1, -2, 32, 0, 0, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
       1,
       2,
       {3, 2, 1, 4, 7, 6, 5, 8}},
      {"rgb32 all alpha zero becomes opaque",
       {40, 2, 1, 32, 0, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0}},
       2,
       1,
       {3, 2, 1, 255, 6, 5, 4, 255}},
      {"rgb24 rows padded to 4 bytes",
       {40, 1, 2, 24, 0, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0}},
       1,
       2,
       {6, 5, 4, 255, 3, 2, 1, 255}},
      {"rgb24 width 2 (stride 8)",
       {40, 2, -1, 24, 0, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0}},
       2,
       1,
       {3, 2, 1, 255, 6, 5, 4, 255}},
      {"8-bit palette, index past it is black",
       {40, 3, -1, 8, 0, 2, {}, le32s({0x00102030, 0x00405060}), {0, 1, 7, 0}},
       3,
       1,
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 0, 0, 0, 255}},
      {"8-bit with biClrUsed 0 has 256 entries",
       {40,
        1,
        1,
        8,
        0,
        0,
        {},
        [] {
          // 256 entries of 4 bytes each.
          Bytes pal(1024, 0);
          // Pixel index 255 selects this entry. If biClrUsed 0 were read as an empty palette, the
          // index would lie past the end and the pixel would be black instead of {0, 0, 9, 255}.
          pal[255 * 4] = 9;  // blue of entry 255
          return pal;
        }(),
        {255, 0, 0, 0}},
       1,
       1,
       {0, 0, 9, 255}},
      {"bitfields masks in a V5 header with alpha mask",
       {124,
        1,
        1,
        32,
        3,
        0,
        {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
        {},
        {0x11, 0x22, 0x33, 0x44}},
       1,
       1,
       {0x11, 0x22, 0x33, 0x44}},
      {"bitfields 52-byte header, no alpha mask: alpha is the top byte",
       {52, 1, 1, 32, 3, 0, {0x00FF0000, 0x0000FF00, 0x000000FF}, {}, {0x11, 0x22, 0x33, 0x44}},
       1,
       1,
       {0x33, 0x22, 0x11, 0x44}},
      {"bitfields masks after a 40-byte header",
       {40,
        1,
        1,
        32,
        3,
        0,
        {},
        le32s({0x0000FF00, 0x00FF0000, 0xFF000000}),
        {0x11, 0x22, 0x33, 0x44}},
       1,
       1,
       {0x22, 0x33, 0x44, 0x44}},
      {"5-bit masks scaled by 255/31",
       {40,
        2,
        1,
        32,
        3,
        0,
        {},
        le32s({0x7C00, 0x03E0, 0x001F}),
        [] {
          // Scaling truncates: 16 × 255 / 31 is 131.6 and gives 131, and 30 gives 246 from 246.8.
          // A decoder that rounds would fail here.
          Bytes px = le32s({(31u << 10) | (16u << 5) | 1u, (1u << 10) | (30u << 5) | 0u});
          // This is the top byte of the first pixel only; the second pixel keeps alpha 0 in the
          // expected result.
          px[3] = 0x80;  // any alpha: no opaque fix-up
          return px;
        }()},
       2,
       1,
       {255, 131, 8, 0x80, 8, 246, 0, 0}},
      {"10-bit masks keep the top 8 bits, zero mask gives 0",
       {40,
        1,
        1,
        32,
        3,
        0,
        {},
        le32s({0x3FF00000, 0x000FFC00, 0}),
        le32s({(0x3FFu << 20) | (0x201u << 10) | 0x3FFu})},
       1,
       1,
       {255, 0x80, 0, 0x3F}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageResult<Image> r = decode_dib(build_dib(c.spec));
    // A failed ASSERT leaves the whole test, so value() is reached only after a successful decode.
    // The streamed text is evaluated only on failure, when there is a kind to ask for.
    ASSERT_TRUE(r.ok()) << image_error_text(r.kind());
    EXPECT_EQ(r.value().width, c.width);
    EXPECT_EQ(r.value().height, c.height);
    EXPECT_EQ(r.value().rgba, c.expected);
  }
}

// The expected kind also pins the order of the checks. 8000 × 5001 is 40,008,000 pixels and has no
// pixel bytes, yet it must be kTooLarge, so the size is judged before the missing rows. 8000 ×
// 5000 is exactly 40,000,000, which is still allowed, and then fails as kDamaged for lack of rows.
// INT32_MIN has no positive counterpart in 32 bits, so the decoder cannot simply negate such a
// height.
TEST(DecodeDib, RejectsBadInputWithItsKind) {
  // Two rows of 8 bytes need 16, so this is one byte short.
  Bytes short_rows = build_dib({40, 2, 2, 32, 0, 0, {}, {}, Bytes(15, 1)});
  Bytes header_past_end = build_dib({40, 1, 1, 32, 0, 0, {}, {}, Bytes(4, 1)});
  // build_dib allocates as many header bytes as the spec declares, so the false size is written
  // afterwards: the header claims 45 bytes while the data has 44.
  testing::put32(header_past_end, 0, 45);
  struct Case {
    const char* name;
    Bytes bytes;
    ImageErrorKind kind;
  } cases[] = {
      {"3 bytes", {40, 0, 0}, ImageErrorKind::kDamaged},
      {"header under 40", build_dib({36, 1, 1, 32, 0, 0, {}, {}, Bytes(4)}),
       ImageErrorKind::kDamaged},
      {"header past the data", Bytes(header_past_end.begin(), header_past_end.begin() + 44),
       ImageErrorKind::kDamaged},
      {"width 0", build_dib({40, 0, 1, 32, 0, 0, {}, {}, {}}), ImageErrorKind::kDamaged},
      {"negative width", build_dib({40, -1, 1, 32, 0, 0, {}, {}, Bytes(4)}),
       ImageErrorKind::kDamaged},
      {"height 0", build_dib({40, 1, 0, 32, 0, 0, {}, {}, Bytes(4)}), ImageErrorKind::kDamaged},
      {"height INT32_MIN", build_dib({40, 1, INT32_MIN, 32, 0, 0, {}, {}, Bytes(4)}),
       ImageErrorKind::kDamaged},
      {"truncated rows", short_rows, ImageErrorKind::kDamaged},
      {"masks cut off", build_dib({40, 1, 1, 32, 3, 0, {}, Bytes(8), {}}),
       ImageErrorKind::kDamaged},
      {"palette cut off", build_dib({40, 1, 1, 8, 0, 4, {}, Bytes(12), {}}),
       ImageErrorKind::kDamaged},
      {"8000 x 5001 before any allocation", build_dib({40, 8000, 5001, 32, 0, 0, {}, {}, {}}),
       ImageErrorKind::kTooLarge},
      {"8000 x -5001", build_dib({40, 8000, -5001, 24, 0, 0, {}, {}, {}}),
       ImageErrorKind::kTooLarge},
      {"2^31-1 squared", build_dib({40, INT32_MAX, INT32_MAX, 32, 0, 0, {}, {}, {}}),
       ImageErrorKind::kTooLarge},
      {"8000 x 5000 passes the limit, then lacks rows",
       build_dib({40, 8000, 5000, 32, 0, 0, {}, {}, {}}), ImageErrorKind::kDamaged},
      {"16-bit RGB", build_dib({40, 1, 1, 16, 0, 0, {}, {}, Bytes(4)}),
       ImageErrorKind::kUnsupportedFormat},
      {"16-bit bitfields", build_dib({40, 1, 1, 16, 3, 0, {}, Bytes(12), Bytes(4)}),
       ImageErrorKind::kUnsupportedFormat},
      {"4-bit", build_dib({40, 1, 1, 4, 0, 0, {}, Bytes(64), Bytes(4)}),
       ImageErrorKind::kUnsupportedFormat},
      {"RLE8", build_dib({40, 1, 1, 8, 1, 0, {}, Bytes(1024), Bytes(4)}),
       ImageErrorKind::kUnsupportedFormat},
      {"JPEG", build_dib({40, 1, 1, 0, 4, 0, {}, {}, Bytes(4)}),
       ImageErrorKind::kUnsupportedFormat},
  };
  for (const Case& c : cases) {
    ImageResult<Image> r = decode_dib(c.bytes);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.kind(), c.kind) << c.name;
  }
}

// The header field of 16 at offset 20 is the pixel data size, 2 × 2 × 4. With the 40-byte header
// that makes 56 bytes in total. The height stays positive, which is why the bottom row must come
// first.
TEST(PngToDib, TwoByTwoLayout) {
  Image image{2, 2, {1, 2, 3, 4, 5, 6, 7, 8, /*bottom row:*/ 9, 10, 11, 12, 13, 14, 15, 16}};
  ImageResult<Bytes> png = encode_png(image);
  ASSERT_TRUE(png.ok());
  Result<Bytes> dib = png_to_dib(png.value());
  ASSERT_TRUE(dib.ok());
  const Bytes expected = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 16, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          // bottom row first, each pixel blue, green, red, alpha
                          11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8};
  EXPECT_EQ(dib.value().size(), 56u);
  EXPECT_EQ(dib.value(), expected);
}

// The input carries a GIF signature, so PNG decoding fails at once. The message is a fixed opening
// followed by the image_error_text of kDamaged.
TEST(PngToDib, FailsWithTheSavedImageSentence) {
  Result<Bytes> damaged = png_to_dib(Bytes{'G', 'I', 'F', '8', '9', 'a'});
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.message(), "Couldn't read the saved image: damaged image data");
}

// The fingerprint depends on the decoded pixels and not on the container, so one picture copied in
// either format gets the same value. sample_image gives alphas from 251 to 255, so the rule that
// turns all-zero alpha opaque does not interfere.
TEST(Fingerprint, PngAndDibOfOnePictureAgree) {
  Image image = testing::sample_image(33, 17);
  const std::string expected = image_fingerprint(image);
  ImageResult<Bytes> png = encode_png(image);
  ASSERT_TRUE(png.ok());
  ImageResult<Image> from_png = decode_clipboard_png(png.value());
  ImageResult<Image> from_dib = decode_dib(image_to_dib(image));
  ASSERT_TRUE(from_png.ok());
  ASSERT_TRUE(from_dib.ok());
  EXPECT_EQ(image_fingerprint(from_png.value()), expected);
  EXPECT_EQ(image_fingerprint(from_dib.value()), expected);
}

TEST(Fingerprint, DigestsTheDocumentedBytes) {
  EXPECT_EQ(text_fingerprint(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(text_fingerprint("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Width and height little-endian, then the pixels.
  Image image{0x0102, 1, Bytes(0x0102 * 4, 7)};
  // The width 0x0102 has two different low bytes, so a swapped byte order would change the digest.
  // The list form keeps the zero bytes, at which a plain string literal would end.
  std::string message = {0x02, 0x01, 0, 0, 0x01, 0, 0, 0};
  message.append(image.rgba.begin(), image.rgba.end());
  // The prefix keeps a picture's fingerprint distinct from that of a text with the same bytes.
  EXPECT_EQ(image_fingerprint(image), "img:" + text_fingerprint(message));
}

}  // namespace
}  // namespace pelta::rich
