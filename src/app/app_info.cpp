// The app info record.
#include "app/app_info.h"

#include "base/version.h"
#include "db/unicode.h"
#include "platform/desktop_shortcut.h"
#include "updates/update_state.h"

namespace pelta::app {
namespace {

std::optional<std::string> paste_keys_name(platform::SessionGrants::PasteKeys state) {
  using PasteKeys = platform::SessionGrants::PasteKeys;
  switch (state) {
    case PasteKeys::kNotAsked:
      return "notAsked";
    case PasteKeys::kAllowed:
      return "allowed";
    case PasteKeys::kRefused:
      return "refused";
    case PasteKeys::kNotNeeded:
      break;
  }
  return std::nullopt;
}

}  // namespace

Result<AppInfo> app_info(AppContext& ctx) {
  AppInfo info;
  info.version = kVersion;
  std::string folder = ctx.state.db_path.parent_path().string();
  if (db::is_valid_utf8(folder)) info.data_dir = std::move(folder);
  info.updates_supported = ctx.updates != nullptr && ctx.updates->supported();
  info.platform = kPlatformName;
  info.desktop = ctx.platform.session.desktop;
  info.capabilities = ctx.platform.session.capabilities;
  // A shortcut kept in the desktop's settings changes while the program
  // runs (the settings window adds and removes it).
  if (ctx.platform.desktop_shortcut != nullptr) {
    const std::string summary = ctx.platform.desktop_shortcut->state().summary;
    for (platform::Capability& c : info.capabilities) {
      if (c.label == "Hotkey" && !summary.empty()) c.value = summary;
    }
  }
  if (const auto& grants = ctx.platform.session.grants) {
    info.paste_keys = paste_keys_name(grants->paste_keys());
    // The shortcut the user picked in the desktop's dialog.
    const std::string trigger = grants->hotkey_trigger();
    // A service that turned the program away outright: no consent helps.
    const std::string paste_refusal = grants->paste_keys_refusal();
    const std::string hotkey_refusal = grants->hotkey_refusal();
    for (platform::Capability& c : info.capabilities) {
      if (c.label == "Hotkey" && !trigger.empty()) c.value = "set in the desktop: " + trigger;
      if (c.label == "Hotkey" && !hotkey_refusal.empty()) c.value = hotkey_refusal;
      if (c.label == "Paste keys" && !paste_refusal.empty()) c.value = paste_refusal;
    }
  }
  return info;
}

Result<std::string> ask_paste_keys_again(AppContext& ctx) {
  const auto& grants = ctx.platform.session.grants;
  if (!grants || grants->paste_keys() == platform::SessionGrants::PasteKeys::kNotNeeded) {
    return MakeError(kNoPasteKeysConsentError);
  }
  return paste_keys_name(grants->ask_paste_keys_again()).value_or("notAsked");
}

}  // namespace pelta::app
