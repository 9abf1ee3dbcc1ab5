// libFuzzer target: text preparation from clipboard UTF-16 units to stored
// UTF-8 and back to the UTF-16 block a paste writes. Valid text survives
// the round trip unit for unit; unpaired surrogates become U+FFFD.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rich/text_prepare.h"
#include "rich/unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta;
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::size_t zero = units.find(u'\0');
  const std::u16string_view before_zero =
      std::u16string_view(units).substr(0, zero == std::u16string::npos ? units.size() : zero);

  const rich::PreparedText prepared = rich::prepare_text(units);
  if (before_zero.size() > rich::kMaxTextUnits) {
    if (prepared.kind != rich::PreparedText::Kind::kTooLarge) std::abort();
    return 0;
  }
  if (prepared.kind == rich::PreparedText::Kind::kTooLarge) std::abort();
  if (prepared.kind == rich::PreparedText::Kind::kBlank) return 0;

  const std::string& text = prepared.text;
  if (rich::utf8_lossy(text) != text) std::abort();
  if (rich::count_utf16_units(text) != before_zero.size()) std::abort();
  if (rich::char_count(text) != static_cast<std::int64_t>(rich::count_scalars(text))) std::abort();
  if (rich::line_count(text) < 1) std::abort();

  // Back to the clipboard block: the same units (surrogates repaired), then
  // one zero unit.
  const std::vector<std::uint8_t> block = rich::utf16le_encode(rich::utf8_to_utf16(text));
  if (block.size() != before_zero.size() * 2 + 2) std::abort();
  const std::u16string back = rich::utf16le_decode(block);
  if (back.size() != before_zero.size()) std::abort();
  for (std::size_t i = 0; i < before_zero.size(); ++i) {
    const char16_t unit = back[i];
    const char16_t in = before_zero[i];
    const bool high = in >= 0xD800 && in <= 0xDBFF;
    const bool low = in >= 0xDC00 && in <= 0xDFFF;
    const bool paired =
        (high && i + 1 < before_zero.size() && before_zero[i + 1] >= 0xDC00 &&
         before_zero[i + 1] <= 0xDFFF) ||
        (low && i > 0 && before_zero[i - 1] >= 0xD800 && before_zero[i - 1] <= 0xDBFF);
    if (unit != ((high || low) && !paired ? char16_t{0xFFFD} : in)) std::abort();
  }
  return 0;
}
