// Semantic versions ("1.4.0", "2.0.0-rc.1+build.7") and their precedence:
// the order in which releases follow each other, which decides what the
// updater offers and what it refuses to install.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::updates {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated pre-release identifiers ("rc", "1"); empty for a release.
  std::vector<std::string> pre_release;
};

// Reads MAJOR.MINOR.PATCH with an optional "-pre.release" and "+build"
// (build metadata is read and ignored). None for anything else: leading
// zeros, a "v" prefix, missing parts, empty identifiers, numbers too large.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: numbers first, then a pre-release sorts below its release;
// pre-release identifiers compare numerically when both are numbers,
// numbers below words, words by their bytes, and a shorter list below a
// longer one it begins.
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace pelta::updates
