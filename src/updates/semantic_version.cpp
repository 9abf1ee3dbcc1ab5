// Parsing and ordering of semantic versions.
#include "updates/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace pelta::updates {
namespace {

bool is_digits(std::string_view text) {
  // The empty test is needed because all_of is true for an empty range.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// A number without leading zeros that fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  // "0" passes, while "01" is refused.
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a value above 18446744073709551615 as an error instead of wrapping it
  // round.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at '.'; empty parts stay, so callers can refuse them.
std::vector<std::string_view> split_dots(std::string_view text) {
  // The result has at least one part: empty text gives one empty part, and "1..2" gives "1", ""
  // and "2".
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// The flag is set for pre-release identifiers and clear for build metadata, so "1.0.0-01" is
// refused and "1.0.0+01" accepted. An identifier such as "0a" passes either way, as it is not a
// number.
bool valid_identifiers(std::string_view text, bool numbers_without_leading_zeros) {
  for (std::string_view part : split_dots(text)) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
    if (numbers_without_leading_zeros && is_digits(part) && part.size() > 1 && part[0] == '0') {
      return false;
    }
  }
  return true;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_number = is_digits(a);
  const bool b_number = is_digits(b);
  // Numbers are compared as text and so can't overflow. The length test puts "9" before "10",
  // which a byte comparison would order the other way. It relies on the parser having refused
  // leading zeros.
  if (a_number && b_number) {
    // Equal-length digit strings without leading zeros order like their
    // values, whatever their size.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number)
    return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  // Build metadata is cut off first because it may contain a dash itself: in "1.0.0+a-b" that dash
  // doesn't start a pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    if (!valid_identifiers(text.substr(plus + 1), false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-a-b" has the
  // single identifier "a-b". A dash with nothing after it is refused as an empty identifier.
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto numbers = split_dots(text);
  if (numbers.size() != 3) return std::nullopt;
  SemanticVersion version;
  // The pointers follow the order of the text, so part i is stored in field i.
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = parse_number(numbers[i]);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  // Without this test split_dots would turn the empty text of a release into one empty identifier,
  // and compare would rank the release as a pre-release.
  if (dash != std::string_view::npos) {
    // The parts are copied into strings, so the result doesn't depend on the caller's text.
    for (std::string_view part : split_dots(pre)) version.pre_release.emplace_back(part);
  }
  return version;
}

// The first difference decides. Versions that differ only in build metadata compare equal, because
// the parser doesn't keep it.
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  if (a.pre_release.empty() != b.pre_release.empty()) {
    // A release follows all of its pre-releases.
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0) {
      return order;
    }
  }
  // When all shared identifiers are equal the count decides: "rc" against "rc.1" compares 1 with 2
  // and sorts first.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace pelta::updates
