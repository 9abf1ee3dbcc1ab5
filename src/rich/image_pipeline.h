// The pure part of capturing an image: decode the clipboard bytes, produce
// the PNG to store, check its size, make the thumbnail, and compute the
// fingerprint and label. The caller (capture) reports the failures and
// stores the result. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rich/image.h"
#include "rich/png_codec.h"

namespace pelta::rich {

// Largest PNG stored for an image item.
inline constexpr std::size_t kMaxStoredPngBytes = std::size_t{20} * 1024 * 1024;

// From this many pixels on, the fingerprint and the thumbnail are made on a
// short-lived helper thread while the calling thread encodes the PNG.
inline constexpr std::uint64_t kParallelMinPixels = 250'000;

enum class ClipboardImageKind { kPng, kDib };

struct PreparedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> png;    // the clipboard's PNG unchanged, or the encoded DIB
  std::vector<std::uint8_t> thumb;  // PNG of the thumbnail
  std::string hash;                 // image_fingerprint of the decoded pixels
  std::string label;                // "Image W × H"
};

struct ImagePipelineResult {
  enum class Outcome {
    kReady,            // `image` is filled
    kDecodeFailed,     // `kind` says why (kTooLarge: the 40-megapixel notice)
    kStoredTooLarge,   // `stored_bytes` is the PNG size over kMaxStoredPngBytes
    kThumbnailFailed,  // `kind` says why
  };
  Outcome outcome = Outcome::kDecodeFailed;
  ImageErrorKind kind = ImageErrorKind::kDamaged;
  std::size_t stored_bytes = 0;
  PreparedImage image;
};

// Decodes, then encodes a DIB to PNG while the thumbnail and fingerprint
// are made (on a helper thread for large pictures), and reports the first
// failure in the order decode, encode, stored size, thumbnail. An encoded
// DIB over kMaxStoredPngBytes is encoded once more with the library's
// default (stronger, slower) settings before it is refused. Blocks the
// caller until all work is done; no thread outlives the call. When the
// helper thread cannot start, all work runs on the caller's thread.
ImagePipelineResult prepare_clipboard_image(ClipboardImageKind kind,
                                            std::span<const std::uint8_t> bytes,
                                            const PngEncodeOptions& options = {});

// Makes every later helper-thread start fail as if the system had refused
// it (tests of the one-thread fall-back).
void fail_helper_thread_for_testing(bool fail);

}  // namespace pelta::rich
