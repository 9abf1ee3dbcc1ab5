// Preparation of copied text for the history: the unit limit, conversion to
// UTF-8, the blank test, and the character and line counts stored with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::rich {

// Most UTF-16 units a stored text may have.
inline constexpr std::size_t kMaxTextUnits = 0x100000;

struct PreparedText {
  enum class Kind { kText, kTooLarge, kBlank };
  Kind kind = Kind::kBlank;
  std::string text;       // the UTF-8 text to store (kText only)
  std::size_t units = 0;  // UTF-16 units of the text (the count for kTooLarge)
};

// Takes the units before the first zero unit; more than kMaxTextUnits is
// kTooLarge with that count. Converts to UTF-8 (unpaired surrogates become
// U+FFFD). A text that is empty or all White_Space is kBlank; otherwise the
// text is returned unchanged (no trimming, line endings kept).
PreparedText prepare_text(std::u16string_view units);

// Number of Unicode scalar values of a UTF-8 text.
std::int64_t char_count(std::string_view text);

// Lines of a text split at "\n", with no empty last line after a final
// "\n"; at least 1.
std::int64_t line_count(std::string_view text);

}  // namespace pelta::rich
