// Mapping and applying the colour theme.
#include "app/theme.h"

#include <array>

namespace pelta::app {

// Translates the stored theme into window terms and applies it to whichever of the two labelled
// windows exist.
platform::Theme window_theme(db::Theme theme) {
  switch (theme) {
    case db::Theme::kLight:
      return platform::Theme::kLight;
    case db::Theme::kDark:
      return platform::Theme::kDark;
    // Shares the final return with any value outside the enum, so both follow the system.
    case db::Theme::kSystem:
      break;
  }
  return platform::Theme::kSystem;
}

std::string_view background_colour(db::Theme theme) {
  return theme == db::Theme::kLight ? kLightBackgroundColour : kDarkBackgroundColour;
}

void apply_theme(platform::Shell& shell, db::Theme theme) {
  constexpr std::array<std::string_view, 2> kLabels = {platform::kPopupLabel,
                                                       platform::kSettingsLabel};
  for (const auto label : kLabels) {
    // A settings window not yet created is skipped; open_settings_window gives it the current
    // theme later.
    if (shell.window_exists(label)) {
      shell.set_window_theme(label, window_theme(theme), background_colour(theme));
    }
  }
}

}  // namespace pelta::app
