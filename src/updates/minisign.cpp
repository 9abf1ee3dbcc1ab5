// minisign formats: a public key is "Ed" + key id + Ed25519 key; a
// signature is "Ed" (over the file) or "ED" (over its BLAKE2b-512 hash) +
// key id + signature, followed by a trusted comment and a global signature
// over the signature and that comment.
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace pelta::updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Longest file text accepted; real files are about 100 (key) and 400 (signature) bytes.
constexpr std::size_t kMaxFileBytes = 4096;
constexpr std::size_t kAlgorithmBytes = 2;
// That is 2 + 8 + 32 = 42 bytes, or 56 base64 characters on the key line.
constexpr std::size_t kPublicKeyBlobBytes = kAlgorithmBytes + kKeyIdBytes + kPublicKeyBytes;
// That is 2 + 8 + 64 = 74 bytes, or 100 base64 characters with padding.
constexpr std::size_t kSignatureBlobBytes = kAlgorithmBytes + kKeyIdBytes + kSignatureBytes;

bool sodium_ready() {
  // The static runs sodium_init once, even with several threads, and keeps the answer. A return of
  // 1 means the library was already initialised, so only a negative value is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict standard base64 (with padding, no white space).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Padded base64 comes in groups of four characters, so another length can't be valid.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // Each group of four gives at most three bytes. Padding makes the real length smaller, hence the
  // resize at the end.
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // The null ignore list makes white space invalid. Because an end pointer is passed, decoding may
  // stop early at a foreign character and still succeed; comparing that pointer with the end of
  // the text refuses trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits a file into its lines; a final line feed is optional and "\r\n"
// counts as one line end.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only one carriage return is dropped; others stay part of the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<std::string> decode_file_text(std::string_view base64_text, std::string_view what) {
  // The limit is applied to the encoded text before decoding, so oversized input costs no
  // allocation.
  if (base64_text.size() > kMaxFileBytes * 2) return MakeError(std::string(what) + " is too long");
  auto bytes = decode_base64(base64_text);
  if (!bytes) return MakeError(std::string(what) + " is not base64 text");
  return std::string(bytes->begin(), bytes->end());
}

bool has_line_break_or_nul(std::string_view text) {
  // The length 3 is given explicitly; built from the literal alone, the view would end before the
  // NUL and never look for it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

Result<PublicKey> parse_public_key_file(std::string_view file_text) {
  const auto lines = split_lines(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return MakeError("the public key is not a minisign public key file");
  }
  auto blob = decode_base64(lines[1]);
  // The exact size is required before the copies below, which read at fixed offsets: the key id
  // from byte 2 and the key from byte 10.
  if (!blob || blob->size() != kPublicKeyBlobBytes) {
    return MakeError("the public key line is malformed");
  }
  // A key carries "Ed" whichever of the two signature kinds it checks; "ED" is accepted in
  // signatures only.
  if ((*blob)[0] != 'E' || (*blob)[1] != 'd') {
    return MakeError("the public key is not an Ed25519 key");
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), blob->data() + kAlgorithmBytes, kKeyIdBytes);
  std::memcpy(key.key.data(), blob->data() + kAlgorithmBytes + kKeyIdBytes, kPublicKeyBytes);
  return key;
}

// The four lines are the untrusted comment, the signature blob, the trusted comment and the global
// signature. This only takes the file apart; nothing is proven until verify has run.
Result<Signature> parse_signature_file(std::string_view file_text) {
  const auto lines = split_lines(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return MakeError("the signature is not a minisign signature file");
  }
  auto blob = decode_base64(lines[1]);
  if (!blob || blob->size() != kSignatureBlobBytes) {
    return MakeError("the signature line is malformed");
  }
  Signature signature;
  // The case of the second letter chooses whether verify checks the file itself or its hash.
  if ((*blob)[0] == 'E' && (*blob)[1] == 'd') {
    signature.prehashed = false;
  } else if ((*blob)[0] == 'E' && (*blob)[1] == 'D') {
    signature.prehashed = true;
  } else {
    return MakeError("the signature uses an unknown algorithm");
  }
  std::memcpy(signature.key_id.data(), blob->data() + kAlgorithmBytes, kKeyIdBytes);
  std::memcpy(signature.signature.data(), blob->data() + kAlgorithmBytes + kKeyIdBytes,
              kSignatureBytes);
  // The prefix is cut off because the global signature covers only the text after it; verify joins
  // this string to the signature unchanged.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != kSignatureBytes) {
    return MakeError("the global signature line is malformed");
  }
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

// There are two layers of base64: the outer one wraps the whole file and is undone here, the inner
// one is the key line that parse_public_key_file decodes.
Result<PublicKey> parse_public_key(std::string_view base64_text) {
  // No fixed length: minisign prints the key id in the comment without
  // leading zeros, so one key in 256 makes a shorter text than the usual 152.
  auto text = decode_file_text(base64_text, "the public key");
  if (!text.ok()) return text.error();
  if (text->find('\0') != std::string::npos) return MakeError("the public key file holds NUL");
  return parse_public_key_file(*text);
}

Result<Signature> parse_signature(std::string_view base64_text) {
  auto text = decode_file_text(base64_text, "the signature");
  if (!text.ok()) return text.error();
  // A NUL is refused before the text is split, so no line can hold one.
  if (text->find('\0') != std::string::npos) return MakeError("the signature file holds NUL");
  return parse_signature_file(*text);
}

// The key id, the comment's form, the file's signature and then the global signature are checked
// in turn, and the first failure ends it. Success needs both signatures to match.
Status verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (!sodium_ready()) return MakeError("the signature library could not start");
  // The key id is a plain label that gives a clearer error for the wrong key; the proof comes from
  // the signature checks below.
  if (signature.key_id != key.key_id) {
    return MakeError("the signature was made by another key");
  }
  // split_lines removes only a carriage return at the end of a line, so one inside the comment is
  // caught here.
  if (has_line_break_or_nul(signature.trusted_comment)) {
    return MakeError("the trusted comment is malformed");
  }
  // The full 64 bytes are what makes this BLAKE2b-512. The buffer is declared outside the branch
  // because the message pointer may refer to it until the check is done.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  unsigned long long message_bytes = data.size();
  if (signature.prehashed) {
    // The null key with length 0 asks for the plain, unkeyed hash.
    crypto_generichash(hash.data(), hash.size(), message, message_bytes, nullptr, 0);
    message = hash.data();
    message_bytes = hash.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_bytes,
                                  key.key.data()) != 0) {
    return MakeError("the signature does not match the file");
  }
  // The signed bytes are the 64 of the file's signature followed by the comment. Binding the two
  // means a comment can be neither edited nor moved over from another signature.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return MakeError("the signature's trusted comment was changed");
  }
  return {};
}

}  // namespace pelta::updates
