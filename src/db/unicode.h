// Unicode text helpers shared by the storage code: UTF-8 validation, full
// lower-casing, the White_Space set, word splitting and length counts.
// All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::db {

bool is_valid_utf8(std::string_view text);

// Full Unicode lower-casing (root locale, special casings such as
// U+0130 -> "i\u0307" included). ASCII text takes a fast path. Invalid
// UTF-8 is returned unchanged.
std::string fold_lower(std::string_view text);

// True for the Unicode White_Space property.
bool is_white_space(char32_t c);

// Removes White_Space characters at both ends. REQUIRES: valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Splits at runs of White_Space; no empty words. REQUIRES: valid UTF-8.
std::vector<std::string_view> split_words(std::string_view text);

// Number of Unicode scalar values. REQUIRES: valid UTF-8.
std::size_t count_scalars(std::string_view text);

// Number of UTF-16 code units (two for a character outside the BMP).
// REQUIRES: valid UTF-8.
std::size_t count_utf16_units(std::string_view text);

// True iff the full lower-case form of `haystack` contains `needle`
// byte for byte. Both must be valid UTF-8; `needle` must be lower case.
bool lower_contains(std::string_view haystack, std::string_view needle);

}  // namespace pelta::db
