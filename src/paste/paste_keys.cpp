// paste_key_for: the user's terminal names, then the built-in lists.
#include "paste/paste_keys.h"

#include <algorithm>

namespace pelta::paste {

namespace {

// ASCII case folding: WM_CLASS names are ASCII in practice, and a name with
// other bytes then simply matches only itself.
bool same_name(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

template <typename Names>
bool names_window(const Names& names, std::string_view instance, std::string_view class_name) {
  return std::any_of(std::begin(names), std::end(names), [&](std::string_view name) {
    return !name.empty() && (same_name(name, instance) || same_name(name, class_name));
  });
}

}  // namespace

PasteKey paste_key_for(std::string_view instance, std::string_view class_name,
                       std::span<const std::string> user_terminals) {
  if (names_window(user_terminals, instance, class_name)) return PasteKey::kCtrlShiftV;
  if (names_window(kNoClipboardKeyTerminals, instance, class_name)) return PasteKey::kNone;
  if (names_window(kCtrlShiftVTerminals, instance, class_name)) return PasteKey::kCtrlShiftV;
  return PasteKey::kCtrlV;
}

}  // namespace pelta::paste
