// libFuzzer target: the accelerator grammar on arbitrary text; an accepted
// shortcut has one key and only the four modifier bits.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/accelerator.h"
#include "app/hotkey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = app::parse_accelerator(text);
  if (!parsed.ok()) {
    if (parsed.message().empty()) std::abort();
    return 0;
  }
  constexpr auto kAllModifiers =
      platform::kModControl | platform::kModAlt | platform::kModShift | platform::kModSuper;
  if ((parsed->modifiers & ~kAllModifiers) != 0 || parsed->key == 0) std::abort();
  auto hotkey = app::parse_hotkey(text);
  if (hotkey.ok() != (parsed->modifiers != 0)) std::abort();
  return 0;
}
