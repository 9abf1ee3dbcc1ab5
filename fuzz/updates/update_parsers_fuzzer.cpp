// libFuzzer target: the updater's readers of downloaded text. The first
// byte picks the reader: minisign public key file, signature file (then
// verified against a fixed key), their base64 forms, or the manifest.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updates/manifest.h"
#include "updates/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta::updates;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      (void)parse_public_key_file(text);
      break;
    case 1: {
      auto signature = parse_signature_file(text);
      if (signature.ok()) {
        PublicKey key;
        key.key_id = signature->key_id;  // reach the Ed25519 checks
        if (verify(key, *signature, text).ok()) std::abort();
      }
      break;
    }
    case 2:
      (void)parse_public_key(text);
      break;
    case 3:
      (void)parse_signature(text);
      break;
    default: {
      auto release = parse_manifest(text, kPlatformKey);
      if (release.ok() &&
          (release->version.empty() || !release->url.starts_with("https://") ||
           release->signature.empty() || (release->notes && release->notes->empty()))) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
