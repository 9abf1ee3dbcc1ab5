// The release manifest at the update endpoint, and the version rule that
// decides whether its release is offered.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelta::updates {

// The platform this build looks up in the manifest's "platforms".
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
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

// Reads the manifest JSON and picks the entry of `platform_key`. Errors say
// what is wrong ("the manifest has no entry for linux-x86_64").
Result<Release> parse_manifest(std::string_view json, std::string_view platform_key);

// The version rule: a release is offered whenever its version differs from
// the running one, lower versions included.
bool is_offered(const Release& release, std::string_view running_version);

}  // namespace pelta::updates
