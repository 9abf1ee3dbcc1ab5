// minisign public keys and signatures, and their verification with
// libsodium. Keys and signatures arrive as the base64 text of the files the
// minisign tool writes ("minisign.pub", "file.minisig").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelta::updates {

inline constexpr std::size_t kKeyIdBytes = 8;
inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;
// The usual length of a public key file's base64 text ("untrusted comment: …"
// and the key line); a key id with leading zeros makes it shorter.
inline constexpr std::size_t kPublicKeyTextChars = 152;

using KeyId = std::array<std::uint8_t, kKeyIdBytes>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, kPublicKeyBytes> key{};
};

struct Signature {
  // True for "ED": the signature covers the BLAKE2b-512 hash of the file.
  bool prehashed = false;
  KeyId key_id{};
  std::array<std::uint8_t, kSignatureBytes> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, kSignatureBytes> global_signature{};
};

// Parses the base64 text of a public key file. Errors name what is wrong.
Result<PublicKey> parse_public_key(std::string_view base64_text);

// Parses the base64 text of a signature file.
Result<Signature> parse_signature(std::string_view base64_text);

// Parses the lines of a public key file (not base64-wrapped).
Result<PublicKey> parse_public_key_file(std::string_view file_text);
// Parses the lines of a signature file (not base64-wrapped).
Result<Signature> parse_signature_file(std::string_view file_text);

// Checks that `signature` was made by `key` over `data` (the file, or its
// BLAKE2b-512 hash for "ED"), and that the global signature covers the
// trusted comment.
Status verify(const PublicKey& key, const Signature& signature, std::string_view data);

}  // namespace pelta::updates
