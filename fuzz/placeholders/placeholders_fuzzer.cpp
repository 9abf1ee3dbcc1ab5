// libFuzzer target: placeholder expansion and every transform on arbitrary
// text (made valid UTF-8 first, as stored texts are). The input is the
// snippet text, a zero byte, one byte choosing how often the clipboard text
// repeats and the clipboard text, so large "{clipboard}" values reach the
// expansion limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rich/unicode_text.h"
#include "transform/placeholders.h"
#include "transform/transforms.h"

namespace {
constexpr std::size_t kMaxTransformedBytes = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string text = rich::utf8_lossy(input.substr(0, split));
  std::string clipboard = "{date}\r\n";
  if (split != std::string_view::npos && split + 1 < input.size()) {
    const unsigned repeat = 1u << (static_cast<unsigned char>(input[split + 1]) & 7);
    const std::string piece = rich::utf8_lossy(input.substr(split + 2));
    clipboard.clear();
    for (unsigned i = 0; i < repeat; ++i) clipboard += piece;
  }
  const transform::LocalStamp stamp{2024, 3, 7, 9, 5, static_cast<std::uint8_t>(size % 9)};
  int reads = 0;
  transform::Expansion e = transform::expand_placeholders(text, stamp, [&] {
    ++reads;
    return clipboard;
  });
  if (reads > 1) std::abort();
  if (e.too_large) {
    if (!e.text.empty() || reads != 1) std::abort();
    return 0;
  }
  if (rich::count_utf16_units(e.text) > transform::kMaxExpandedUnits) std::abort();
  if (rich::utf8_lossy(e.text) != e.text) std::abort();
  if (e.caret_steps > rich::count_scalars(e.text)) std::abort();
  if (!transform::needs_expansion(text) && e.text != text) std::abort();
  // The transforms are linear and fuzzed on short texts; large expansions
  // only repeat their loops.
  if (e.text.size() > kMaxTransformedBytes) return 0;
  for (auto t : {transform::Transform::kPlain, transform::Transform::kTrim,
                 transform::Transform::kSingleLine, transform::Transform::kUpper,
                 transform::Transform::kLower, transform::Transform::kTitle}) {
    const std::string out = transform::apply_transform(t, e.text);
    if (rich::utf8_lossy(out) != out) std::abort();
  }
  return 0;
}
