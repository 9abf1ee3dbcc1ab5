// The release manifest at the update endpoint, and the version rule that
// decides whether its release is offered.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelta::updates {

// The platform this build looks up in the manifest's "platforms": "linux-"
// and the processor architecture the compiler targets. Empty on an
// architecture releases are not made for; such a build cannot update itself.
inline constexpr std::string_view kPlatformKey =
#if defined(__x86_64__)
    "linux-x86_64";
#elif defined(__aarch64__)
    "linux-aarch64";
#elif defined(__i386__)
    "linux-i686";
#elif defined(__arm__)
    "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    "linux-riscv64";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    "linux-ppc64le";
#elif defined(__s390x__)
    "linux-s390x";
#else
    "";
#endif
// Larger manifests are refused unread.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{64} * 1024;

// One release for one platform.
struct Release {
  std::string version;
  std::optional<std::string> notes;     // null when absent, empty or only white space
  std::optional<std::string> pub_date;  // RFC 3339, as given
  std::string url;                      // an https:// address
  std::string signature;                // base64 text of the .minisig file
  bool operator==(const Release&) const = default;
};

// Reads the manifest JSON and picks the entry of `platform_key`. The version
// must be a semantic version. Errors say what is wrong ("the manifest has no
// entry for linux-x86_64").
Result<Release> parse_manifest(std::string_view json, std::string_view platform_key);

// The version rule: a release is offered only when its version is a
// semantic version strictly greater than the running one and than
// `installed_floor`, the highest version ever installed into this
// installation (if known), so an older signed release can never come back.
bool is_offered(const Release& release, std::string_view running_version,
                const std::optional<std::string>& installed_floor = std::nullopt);

}  // namespace pelta::updates
