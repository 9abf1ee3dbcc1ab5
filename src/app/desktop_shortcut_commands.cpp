// The desktop-shortcut commands.
#include "app/desktop_shortcut_commands.h"

#include "app/hotkey.h"
#include "platform/desktop_shortcut.h"
#include "platform/shell.h"
#include "state/events.h"
#include "state/status.h"

namespace pelta::app {
namespace {

// Reports on, adds and removes a shortcut kept by the desktop, through a platform port that may be
// null. Adding and removing share one order: change the desktop's entry, register the stored
// hotkey again, emit the status, then read the port's state afresh for the answer. An error up to
// the change itself returns early, with no registration and no event.
constexpr const char* kNoDesktopShortcutError =
    "This desktop has no shortcut settings Pelta can use.";

// Registers the stored hotkey again: with our shortcut in place it works
// (and its error clears), without it the error says how to add it.
void reregister_hotkey(AppContext& ctx) {
  // A failure here is stored in hotkey_error, not returned, so the status snapshot has to be taken
  // afterwards.
  register_startup_hotkey(ctx);
  ctx.platform.shell.emit(kStatusChanged, status_json(status_snapshot(ctx.state)).dump());
}

}  // namespace

nlohmann::ordered_json desktop_shortcut_json(AppContext& ctx) {
  if (ctx.platform.desktop_shortcut == nullptr) return nullptr;
  const platform::DesktopShortcutState state = ctx.platform.desktop_shortcut->state();
  return {{"available", state.available},
          {"installed", state.installed},
          {"binding", state.binding},
          {"reason", state.reason}};
}

Result<nlohmann::ordered_json> add_desktop_shortcut(AppContext& ctx) {
  if (ctx.platform.desktop_shortcut == nullptr) return MakeError(kNoDesktopShortcutError);
  // Parsed before the port is called, so a stored text that is no valid hotkey never reaches the
  // desktop.
  auto accelerator = parse_hotkey(ctx.state.settings_snapshot().hotkey);
  if (!accelerator.ok()) return accelerator.error();
  PELTA_RETURN_IF_ERROR(ctx.platform.desktop_shortcut->add(*accelerator));
  reregister_hotkey(ctx);
  return desktop_shortcut_json(ctx);
}

Result<nlohmann::ordered_json> remove_desktop_shortcut(AppContext& ctx) {
  if (ctx.platform.desktop_shortcut == nullptr) return MakeError(kNoDesktopShortcutError);
  PELTA_RETURN_IF_ERROR(ctx.platform.desktop_shortcut->remove());
  reregister_hotkey(ctx);
  return desktop_shortcut_json(ctx);
}

}  // namespace pelta::app
