// SHA-256 fingerprints through libsodium.
#include "rich/fingerprint.h"

#include <sodium.h>

#include <array>
#include <cstdlib>

namespace pelta::rich {
namespace {

// libsodium must be initialised once per process before use; the call is
// thread-safe and idempotent.
void ensure_sodium() {
  // The static's initialiser runs once even when threads arrive together. sodium_init returns 1
  // when the library was already initialised, so only a negative result counts as failure.
  static const bool initialised = [] { return sodium_init() >= 0; }();
  if (!initialised) std::abort();
}

std::string to_hex(const std::array<unsigned char, crypto_hash_sha256_BYTES>& digest) {
  // Two digits per byte plus the terminating NUL that sodium_bin2hex writes: 65 characters, of
  // which the first 64 are returned.
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), crypto_hash_sha256_BYTES * 2);
}

}  // namespace

std::string text_fingerprint(std::string_view utf8_text) {
  ensure_sodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(utf8_text.data()),
                     utf8_text.size());
  return to_hex(digest);
}

std::string image_fingerprint(std::uint32_t width, std::uint32_t height,
                              std::span<const std::uint8_t> rgba) {
  ensure_sodium();
  // Shifts fix the byte order on every machine: width 1920 gives 0x80, 0x07, 0, 0. Hashing the
  // size keeps a 2 × 8 picture apart from a 4 × 4 one with the same bytes.
  const std::array<unsigned char, 8> size = {
      static_cast<unsigned char>(width),        static_cast<unsigned char>(width >> 8),
      static_cast<unsigned char>(width >> 16),  static_cast<unsigned char>(width >> 24),
      static_cast<unsigned char>(height),       static_cast<unsigned char>(height >> 8),
      static_cast<unsigned char>(height >> 16), static_cast<unsigned char>(height >> 24)};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  // Size first, then pixels; swapping the two updates would change the fingerprints.
  crypto_hash_sha256_update(&state, size.data(), size.size());
  crypto_hash_sha256_update(&state, rgba.data(), rgba.size());
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&state, digest.data());
  return "img:" + to_hex(digest);
}

std::string image_fingerprint(const Image& image) {
  return image_fingerprint(image.width, image.height, image.rgba);
}

}  // namespace pelta::rich
