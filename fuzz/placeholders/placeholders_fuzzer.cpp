// libFuzzer target: placeholder expansion and every transform on arbitrary
// text (made valid UTF-8 first, as stored texts are).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rich/unicode_text.h"
#include "transform/placeholders.h"
#include "transform/transforms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta;
  const std::string text = rich::utf8_lossy(std::span(data, size));
  const transform::LocalStamp stamp{2024, 3, 7, 9, 5, static_cast<std::uint8_t>(size % 9)};
  transform::Expansion e =
      transform::expand_placeholders(text, stamp, [] { return std::string("{date}\r\n"); });
  if (rich::utf8_lossy(e.text) != e.text) std::abort();
  if (e.caret_steps > rich::count_scalars(e.text)) std::abort();
  if (!transform::needs_expansion(text) && e.text != text) std::abort();
  for (auto t : {transform::Transform::kPlain, transform::Transform::kTrim,
                 transform::Transform::kSingleLine, transform::Transform::kUpper,
                 transform::Transform::kLower, transform::Transform::kTitle}) {
    const std::string out = transform::apply_transform(t, e.text);
    if (rich::utf8_lossy(out) != out) std::abort();
  }
  return 0;
}
