// Texts of the image error kinds and the label of image items.
#include "rich/image.h"

namespace pelta::rich {

std::string_view image_error_text(ImageErrorKind kind) {
  switch (kind) {
    case ImageErrorKind::kUnsupportedFormat:
      return "unsupported image format";
    case ImageErrorKind::kTooLarge:
      return "image too large";
    case ImageErrorKind::kDamaged:
      break;
  }
  return "damaged image data";
}

std::string image_label(std::uint32_t width, std::uint32_t height) {
  // U+00D7 MULTIPLICATION SIGN between single spaces.
  return "Image " + std::to_string(width) + " \u00d7 " + std::to_string(height);
}

}  // namespace pelta::rich
