// Text preparation, character count and line count.
#include "rich/text_prepare.h"

#include <algorithm>
#include <cstring>

#include "rich/unicode_text.h"

namespace pelta::rich {

PreparedText prepare_text(std::u16string_view units) {
  PreparedText result;
  if (auto zero = units.find(u'\0'); zero != std::u16string_view::npos) {
    units = units.substr(0, zero);
  }
  if (units.size() > kMaxTextUnits) {
    result.kind = PreparedText::Kind::kTooLarge;
    result.units = units.size();
    return result;
  }
  std::string text = utf16_to_utf8(units);
  // The units hold no zero, so the text holds no NUL and keeps the unit
  // count (a replaced surrogate is one unit, as U+FFFD is); the cut and the
  // second limit test below guard that reasoning cheaply.
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  std::size_t text_units = units.size();
  if (text.size() != units.size()) text_units = count_utf16_units(text);
  if (text_units > kMaxTextUnits) {
    result.kind = PreparedText::Kind::kTooLarge;
    result.units = text_units;
    return result;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    if (!is_white_space(next_scalar(text, pos))) {
      pos = at;
      break;
    }
  }
  if (pos >= text.size()) {
    result.kind = PreparedText::Kind::kBlank;
    return result;
  }
  result.kind = PreparedText::Kind::kText;
  result.units = text_units;
  result.text = std::move(text);
  return result;
}

std::int64_t char_count(std::string_view text) {
  return static_cast<std::int64_t>(count_scalars(text));
}

std::int64_t line_count(std::string_view text) {
  auto breaks = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  std::int64_t lines = (!text.empty() && text.back() == '\n') ? breaks : breaks + 1;
  return std::max<std::int64_t>(lines, 1);
}

}  // namespace pelta::rich
