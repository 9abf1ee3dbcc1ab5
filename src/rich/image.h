// Decoded images, the image error kinds and the limits shared by the image
// decoders, the encoder and the thumbnailer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelta::rich {

// Largest picture (width × height) any decoder accepts; checked before any
// pixel buffer is allocated.
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;

// Why an image could not be decoded or encoded. The numeric values are part
// of the log vocabulary and stay fixed.
enum class ImageErrorKind : std::uint8_t {
  kUnsupportedFormat = 0,
  kTooLarge = 1,
  kDamaged = 2,
};

// "unsupported image format", "image too large" or "damaged image data".
std::string_view image_error_text(ImageErrorKind kind);

// 8-bit RGBA pixels, rows top-down, 4 bytes per pixel, no padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// A value or an image error kind.
template <typename T>
class [[nodiscard]] ImageResult {
 public:
  ImageResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  ImageResult(ImageErrorKind kind) : state_(std::in_place_index<1>, kind) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // REQUIRES: ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // REQUIRES: !ok().
  ImageErrorKind kind() const { return std::get<1>(state_); }

 private:
  std::variant<T, ImageErrorKind> state_;
};

// The content text of an image item: "Image 1920 × 1080".
std::string image_label(std::uint32_t width, std::uint32_t height);

}  // namespace pelta::rich
