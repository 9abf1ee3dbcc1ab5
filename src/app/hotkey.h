// The global hotkey: validating an accelerator text, registering it as the
// program's only system-wide shortcut (falling back to the previous one
// when the new one is taken), the pressed-key handler that toggles the
// popup, following a change made in the desktop's own settings, and the
// "set_hotkey" command.
//
// Threading: register_hotkey and set_hotkey from any thread (the Hotkeys
// port performs the registration on the UI thread); the pressed and change
// handlers run on the UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/settings.h"
#include "platform/hotkeys.h"
#include "state/context.h"

namespace pelta::app {

inline constexpr const char* kModifierRequiredMessage =
    "Shortcuts need at least one modifier (Ctrl, Alt, Shift or Win).";

// Parses `text` as an accelerator. Errors: "“text” isn't a valid shortcut: "
// + the grammar's reason, or kModifierRequiredMessage for a key alone.
Result<platform::Accelerator> parse_hotkey(std::string_view text);

// Makes `accelerator` the only registered shortcut. A text that does not
// parse fails with parse_hotkey's error and leaves the registration alone.
// Otherwise everything is unregistered and the new shortcut registered; on
// success hotkey_error is cleared. When the desktop refuses it, the refusal
// is logged as "hotkey registration failed: …", `previous` (when given and
// valid) is registered again so the old shortcut keeps working, and the
// error reads "Couldn't register <accelerator>. Another app may already use
// it — try a different combination. (<reason>)". hotkey_error is not set on
// failure; the caller decides.
Status register_hotkey(AppContext& ctx, std::string_view accelerator,
                       std::optional<std::string_view> previous);

// The status notice shown once after the stored former default shortcut
// moved to the new default (a move happens only where the defaults differ).
inline constexpr const char* kHotkeyMovedNotice =
    "Pelta now opens with Ctrl+Alt+V, because Ctrl+Shift+V is the paste key of terminals. You "
    "can change the shortcut in Settings.";

// Start-up, before register_startup_hotkey: a stored shortcut equal to
// db::kFormerDefaultHotkey (where it differs from this platform's default)
// that no version with the new default has marked (`hotkeyMigrated`)
// becomes db::kDefaultHotkey, marked, with a log line and the status
// notice. Any other shortcut is kept and nothing is written; set_hotkey
// marks what the user chooses, so a shortcut chosen later is never moved.
// A failed save is logged and leaves everything as it was (tried again at
// the next start).
void migrate_default_hotkey(AppContext& ctx);

// Start-up: registers the setting `hotkey`; a failure is stored in
// hotkey_error and start-up goes on.
void register_startup_hotkey(AppContext& ctx);

// Pressed-key handler: on key-down hides a visible popup, otherwise shows it
// with the foreground window as paste target. The repeats of a held key and
// key-up are ignored, so holding the shortcut opens the popup once.
void on_hotkey(AppContext& ctx, platform::HotkeyState state);

// The desktop's later answer to a registration it accepted (a desktop that
// asks the user first): bound clears hotkey_error; refused is logged as
// "hotkey registration failed: …" and sets hotkey_error to "Couldn't
// register <accelerator>: <reason>.". Either way "status-changed" follows.
void on_hotkey_outcome(AppContext& ctx, const Status& outcome);

// The user moved the shortcut to `accelerator` in the desktop's own
// settings (UI thread). When it differs from the stored `hotkey`, the
// setting becomes format_accelerator's text of it, marked as the user's
// choice (`hotkeyMigrated`), with a log line, "settings-changed" then
// "status-changed", and hotkey_error cleared; nothing is registered again
// (the desktop binds it already), and the next start registers it. A key
// without a name in the grammar or without a modifier is logged and the
// setting kept; so is a failed save, which changes nothing.
void on_hotkey_changed(AppContext& ctx, const platform::Accelerator& accelerator);

// Installs on_hotkey, on_hotkey_outcome and on_hotkey_changed as the
// Hotkeys port's handlers.
void install_hotkey_handler(AppContext& ctx);

// Command "set_hotkey": registers `accelerator` (keeping the previous one on
// failure, settings and hotkey_error unchanged), saves it into `hotkey`
// exactly as received (marked as the user's choice: `hotkeyMigrated`),
// emits "settings-changed" then "status-changed", and
// answers with the saved settings. When the save fails the previous shortcut
// is registered again, so the one that works is the one stored.
Result<db::Settings> set_hotkey(AppContext& ctx, const std::string& accelerator);

}  // namespace pelta::app
