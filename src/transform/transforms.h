// The "Paste as…" transforms: plain text, trimmed, single line, upper case,
// lower case and title case. Pure functions on UTF-8 text; safe from any
// thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::transform {

enum class Transform { kPlain, kTrim, kSingleLine, kUpper, kLower, kTitle };

// The names the front end sends, in the order of Transform (exact,
// case-sensitive).
inline constexpr std::array<std::string_view, 6> kTransformNames = {"plain", "trim",  "singleLine",
                                                                    "upper", "lower", "title"};

// The transform named `name` (one of kTransformNames); anything else gives
// nothing.
std::optional<Transform> parse_transform(std::string_view name);
std::string_view transform_name(Transform transform);

// Applies one transform. REQUIRES: `text` is valid UTF-8 (stored texts
// are). Never fails; the result may be empty.
//  - kPlain: unchanged.
//  - kTrim: trailing White_Space removed from every line ("\n"-separated,
//    a final "\n" starts no line), lines joined with "\r\n" when the text
//    contains one anywhere, else "\n", then White_Space trimmed at both ends.
//  - kSingleLine: White_Space runs become one space, ends trimmed.
//  - kUpper / kLower: Unicode default full case mapping of the whole text
//    (ß → SS, final sigma).
//  - kTitle: the first Alphabetic or Numeric character of each word takes
//    its full upper-case mapping, the other word characters their lower-
//    case mapping; any other character starts a new word unless it is an
//    apostrophe (U+0027, U+2019).
std::string apply_transform(Transform transform, std::string_view text);

}  // namespace pelta::transform
