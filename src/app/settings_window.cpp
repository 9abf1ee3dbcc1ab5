// Opening or bringing forward the settings window.
#include "app/settings_window.h"

#include "app/theme.h"
#include "base/log.h"
#include "platform/shell.h"
#include "popup/popup.h"

namespace pelta::app {

// Restores, shows and focuses the settings window if its label is in use, otherwise creates and
// themes it, with a command form that hides the popup first.
void open_settings_window(AppContext& ctx) {
  platform::Shell& shell = ctx.platform.shell;
  const auto label = platform::kSettingsLabel;
  if (shell.window_exists(label)) {
    shell.unminimize_window(label);
    shell.show_window(label);
    shell.focus_window(label);
    return;
  }
  const db::Theme theme = ctx.state.settings_snapshot().theme;
  if (!shell.create_window(label)) {
    log_line("settings window failed: the window could not be created");
    return;
  }
  // Theme and background are set while the window is not yet shown, so it doesn't appear in other
  // colours first.
  shell.set_window_theme(label, window_theme(theme), background_colour(theme));
  shell.show_window(label);
  shell.focus_window(label);
}

Status open_settings(AppContext& ctx) {
  hide_popup(ctx);
  open_settings_window(ctx);
  return {};
}

}  // namespace pelta::app
