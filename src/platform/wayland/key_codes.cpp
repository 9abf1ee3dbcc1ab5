// Key batches as evdev codes, and the "us" keymap.
#include "platform/wayland/key_codes.h"

#include <xkbcommon/xkbcommon.h>

namespace pelta::platform::wayland {

// Turns key batches into evdev codes and finds a code without a symbol in the xkbcommon "us"
// keymap. us_keymap_spare_code() compiles that keymap and searches it with spare_code(); such a
// code suits evdev_codes_of() as `unassigned_code`. When that is 0, the unassigned key is looked
// up like the others. An empty batch gives an empty list, not a failure.
std::optional<std::vector<std::uint32_t>> evdev_codes_of(std::span<const KeyEvent> events,
                                                         std::uint32_t unassigned_code) {
  std::vector<std::uint32_t> codes;
  for (const KeyEvent& e : events) {
    std::optional<std::uint32_t> code =
        e.key == kVkUnassigned && unassigned_code != 0 ? unassigned_code : evdev_code_of(e.key);
    if (!code) return std::nullopt;
    codes.push_back(*code);
  }
  return codes;
}

// Searches down from the highest code, looking only at the first layout's base level. Keycode 255
// would return 247; stopping above the offset keeps 0 free for "none".
std::uint32_t spare_code(xkb_keymap* keymap) {
  for (xkb_keycode_t code = xkb_keymap_max_keycode(keymap); code > kXkbCodeOffset; --code) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) == 0) {
      return code - kXkbCodeOffset;
    }
  }
  return 0;
}

KeymapPtr compile_us_keymap(xkb_context* context) {
  // The layout is named here: neither the environment nor the user's
  // settings choose it.
  const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  return KeymapPtr(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

std::uint32_t us_keymap_spare_code() {
  ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!context) return 0;
  KeymapPtr keymap = compile_us_keymap(context.get());
  return keymap ? spare_code(keymap.get()) : 0;
}

}  // namespace pelta::platform::wayland
