// Device-independent bitmap decoder.
#include "rich/dib_decode.h"

#include <bit>
#include <cstdlib>

namespace pelta::rich {
namespace {

// Converts a packed bitmap into top-down RGBA rows. The header is checked first and recorded in a
// Layout: where the pixels start, which channel masks apply and how many palette entries there
// are. One size test then covers all pixel rows, so the row loops read without bounds checks of
// their own. 32-bit pixels go through four Channel objects or a direct byte swap, while 24-bit and
// 8-bit rows are converted in place. A last pass over 32-bit results settles whether zero alpha
// means opaque.
constexpr std::uint32_t kMinHeaderBytes = 40;       // BITMAPINFOHEADER
constexpr std::uint32_t kHeaderWithRgbMasks = 52;   // V2 header and longer
constexpr std::uint32_t kHeaderWithAlphaMask = 56;  // V3 header and longer
constexpr std::uint32_t kMaskBytes = 12;            // three masks after a short header
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kMaxPaletteEntries = 256;

std::uint32_t read_le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::uint16_t read_le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Extracts one channel with a mask: shifted down by the mask's trailing
// zeros, then scaled to 0–255 (narrow masks) or cut to its top 8 bits.
// The width is the span from the lowest to the highest mask bit, so the
// result stays within a byte even for masks with holes.
class Channel {
 public:
  // Mask 0x00FF0000 has 16 trailing and 8 leading zeros, so shift_ is 16 and bits_ is 32 - 8 - 16
  // = 8. A zero mask leaves both at 0, and operator() returns before using them.
  explicit Channel(std::uint32_t mask) : mask_(mask) {
    if (mask == 0) return;
    shift_ = std::countr_zero(mask);
    bits_ = 32 - std::countl_zero(mask) - shift_;
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (mask_ == 0) return 0;
    std::uint32_t v = (pixel & mask_) >> shift_;
    // A 10-bit value of 1023 becomes 1023 >> 2 = 255.
    if (bits_ >= 8) return static_cast<std::uint8_t>(v >> (bits_ - 8));
    // A 5-bit value of 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131. The divisor is at least
    // 1 because a nonzero mask spans at least one bit.
    return static_cast<std::uint8_t>(v * 255 / ((1u << bits_) - 1));
  }
  bool is_standard_byte(int shift) const { return bits_ == 8 && shift_ == shift; }

 private:
  std::uint32_t mask_;
  int shift_ = 0;
  int bits_ = 0;
};

struct Layout {
  std::uint64_t pixel_offset = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  std::uint32_t palette_entries = 0;
};

void decode_masked_row(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width,
                       const Channel (&ch)[4], bool alpha_from_top_byte, bool fast_bgra) {
  if (fast_bgra) {
    // The usual 0x00FF0000 / 0x0000FF00 / 0x000000FF masks: bytes B, G, R, A.
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
    return;
  }
  for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
    std::uint32_t px = read_le32(src);
    dst[0] = ch[0](px);
    dst[1] = ch[1](px);
    dst[2] = ch[2](px);
    // With no alpha mask ch[3] would give 0 for every pixel; keeping the top byte lets decode_dib
    // see afterwards whether it carries alpha.
    dst[3] = alpha_from_top_byte ? static_cast<std::uint8_t>(px >> 24) : ch[3](px);
  }
}

}  // namespace

ImageResult<Image> decode_dib(std::span<const std::uint8_t> dib) {
  const std::uint8_t* data = dib.data();
  const std::uint64_t size = dib.size();
  if (size < 4) return ImageErrorKind::kDamaged;
  const std::uint32_t header = read_le32(data);
  // With at least 40 header bytes inside the data, the fixed fields read below, up to offset 35,
  // need no further checks.
  if (header < kMinHeaderBytes || header > size) return ImageErrorKind::kDamaged;
  const auto width = static_cast<std::int32_t>(read_le32(data + 4));
  const auto height = static_cast<std::int32_t>(read_le32(data + 8));
  // A negative height is valid and means top-down rows. INT32_MIN is refused because its magnitude
  // does not fit a signed 32-bit value.
  if (width <= 0 || height == 0 || height == INT32_MIN) return ImageErrorKind::kDamaged;
  const std::uint64_t rows =
      static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height)));
  const auto cols = static_cast<std::uint64_t>(width);
  // Both factors are below 2^31, so the 64-bit product cannot wrap; passing this test also bounds
  // the later buffer size.
  if (cols * rows > kMaxImagePixels) return ImageErrorKind::kTooLarge;

  const std::uint16_t bit_count = read_le16(data + 14);
  const std::uint32_t compression = read_le32(data + 16);
  Layout layout;
  layout.pixel_offset = header;
  if (compression == kBiBitfields && bit_count == 32) {
    if (header >= kHeaderWithRgbMasks) {
      layout.masks[0] = read_le32(data + 40);
      layout.masks[1] = read_le32(data + 44);
      layout.masks[2] = read_le32(data + 48);
      if (header >= kHeaderWithAlphaMask) layout.masks[3] = read_le32(data + 52);
    } else {
      // A header of 40 to 51 bytes has no room for masks, so they follow it and push the pixels
      // back: a 40-byte header puts them at offset 52.
      if (std::uint64_t{header} + kMaskBytes > size) return ImageErrorKind::kDamaged;
      layout.masks[0] = read_le32(data + header);
      layout.masks[1] = read_le32(data + header + 4);
      layout.masks[2] = read_le32(data + header + 8);
      layout.pixel_offset = std::uint64_t{header} + kMaskBytes;
    }
  } else if (compression == kBiRgb && bit_count == 32) {
    layout.masks[0] = 0x00FF0000;
    layout.masks[1] = 0x0000FF00;
    layout.masks[2] = 0x000000FF;
  } else if (compression == kBiRgb && bit_count == 24) {
    // No masks: bytes blue, green, red.
  } else if (compression == kBiRgb && bit_count == 8) {
    const std::uint32_t used = read_le32(data + 32);
    // Zero means a full table, and larger counts are cut to 256, since an 8-bit index reaches no
    // further. With a 40-byte header and 256 entries of 4 bytes, the pixels start at 1064.
    layout.palette_entries = (used == 0 || used > kMaxPaletteEntries) ? kMaxPaletteEntries : used;
    layout.pixel_offset = std::uint64_t{header} + 4ull * layout.palette_entries;
    if (layout.pixel_offset > size) return ImageErrorKind::kDamaged;
  } else {
    return ImageErrorKind::kUnsupportedFormat;
  }

  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits give (72 + 31) / 8 = 12, which
  // stays 12 for 9 bytes of data.
  const std::uint64_t stride = ((cols * bit_count + 31) / 8) & ~std::uint64_t{3};
  // The offset is tested first so that the unsigned subtraction cannot wrap. The stride is at
  // least 4, so the division is defined, and the last row must be present with its padding.
  if (layout.pixel_offset > size || (size - layout.pixel_offset) / stride < rows) {
    return ImageErrorKind::kDamaged;
  }

  Image image;
  image.width = static_cast<std::uint32_t>(cols);
  image.height = static_cast<std::uint32_t>(rows);
  image.rgba.resize(cols * rows * 4);
  const std::uint8_t* pixels = data + layout.pixel_offset;
  const bool bottom_up = height > 0;
  const Channel channels[4] = {Channel(layout.masks[0]), Channel(layout.masks[1]),
                               Channel(layout.masks[2]), Channel(layout.masks[3])};
  const bool alpha_from_top_byte = layout.masks[3] == 0;
  const bool fast_bgra = channels[0].is_standard_byte(16) && channels[1].is_standard_byte(8) &&
                         channels[2].is_standard_byte(0) &&
                         (alpha_from_top_byte || channels[3].is_standard_byte(24));
  const std::uint8_t* palette = data + header;

  for (std::uint64_t y = 0; y < rows; ++y) {
    // Output is filled top-down: in a bottom-up bitmap of 3 rows, y = 0 reads stored row 2.
    const std::uint8_t* src = pixels + (bottom_up ? rows - 1 - y : y) * stride;
    std::uint8_t* dst = image.rgba.data() + y * cols * 4;
    if (bit_count == 32) {
      decode_masked_row(src, dst, image.width, channels, alpha_from_top_byte, fast_bgra);
    } else if (bit_count == 24) {
      for (std::uint64_t x = 0; x < cols; ++x, src += 3, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
      }
    } else {
      for (std::uint64_t x = 0; x < cols; ++x, ++src, dst += 4) {
        // An index past the palette gives opaque black; reading an entry there would take bytes
        // beyond the table.
        if (*src < layout.palette_entries) {
          const std::uint8_t* entry = palette + 4 * std::size_t{*src};
          dst[0] = entry[2];
          dst[1] = entry[1];
          dst[2] = entry[0];
        } else {
          dst[0] = dst[1] = dst[2] = 0;
        }
        dst[3] = 255;
      }
    }
  }

  // If all alpha bytes are zero the picture would be invisible, so they become 255. One nonzero
  // byte keeps the alpha as stored. The other depths already wrote 255.
  if (bit_count == 32) {
    bool any_alpha = false;
    for (std::size_t i = 3; i < image.rgba.size() && !any_alpha; i += 4) {
      any_alpha = image.rgba[i] != 0;
    }
    if (!any_alpha) {
      for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    }
  }
  return image;
}

}  // namespace pelta::rich
