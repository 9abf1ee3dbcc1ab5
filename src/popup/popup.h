// The popup window: remembering the paste target, placing the popup on the
// right monitor, showing and hiding it with "popup-shown" / "popup-hidden",
// its focus-loss and close handling, and the "set_preview" command.
//
// Threading: callable from any thread (UI thread for hotkey, tray and window
// events; command workers otherwise); the Shell port carries window
// operations to the UI thread. `popup_target` is read and written under its
// lock, which is never held while calling into a port.
#pragma once

#include <array>
#include <string_view>

#include "base/result.h"
#include "db/settings.h"
#include "platform/shell.h"
#include "state/context.h"

namespace pelta::app {

// Window classes of the desktop shell (desktop, taskbars, tray overflow),
// which never count as a paste target; compared exactly.
inline constexpr std::array<std::string_view, 6> kShellWindowClasses = {
    "Progman",
    "WorkerW",
    "Shell_TrayWnd",
    "Shell_SecondaryTrayWnd",
    "NotifyIconOverflowWindow",
    "TopLevelWindowForOverflowXamlIsland"};

// The window in front now, as a paste target: (false, none) without one;
// (false, window) for this program's own windows and the desktop shell;
// (true, window) for any other application window.
PasteTarget foreground_paste_target(AppContext& ctx);

// Shows the popup. With `capture` it first stores the foreground window as
// the paste target; without it keeps the stored one. Places the popup,
// emits "popup-shown" with the target's valid flag, shows and focuses it.
// Does nothing when the popup window does not exist.
void show_popup(AppContext& ctx, bool capture);

// Hides the popup if it is visible and then emits "popup-hidden"; a hidden
// or missing popup is left alone and nothing is emitted.
void hide_popup(AppContext& ctx);

// Sizes and positions the popup for `target`: on the target window's monitor
// while the target is valid and still exists, else on the monitor under the
// mouse pointer (or the point (0, 0) when the pointer cannot be read); with
// an unknown monitor the popup stays where it is. Height follows the setting
// `showPreview`.
void place_popup(AppContext& ctx, PasteTarget target);

// Window-event handler for the popup: a close request or a focus loss hides
// it (the shell cancels the close; the popup is never destroyed). Events of
// other windows are ignored.
void on_popup_window_event(AppContext& ctx, std::string_view label, platform::WindowEvent event);

// Start-up: asks for the popup's rounded corners and installs the window
// event handler (which also serves the settings window's events, ignored).
// Does nothing when the popup window does not exist.
void install_popup_window_handler(AppContext& ctx);

// Command "hide_popup".
Status hide_popup_command(AppContext& ctx);

// Command "set_preview": saves `showPreview`, re-places the popup for the
// stored target, emits "settings-changed" and answers with the saved
// settings. A failed save changes nothing else.
Result<db::Settings> set_preview(AppContext& ctx, bool enabled);

}  // namespace pelta::app
