// Registering the global hotkey and reacting to its presses.
#include "app/hotkey.h"

#include <mutex>

#include "app/accelerator.h"
#include "base/log.h"
#include "platform/shell.h"
#include "popup/popup.h"
#include "state/settings_store.h"
#include "state/status.h"

namespace pelta::app {

Result<platform::Accelerator> parse_hotkey(std::string_view text) {
  auto parsed = parse_accelerator(text);
  if (!parsed.ok()) {
    return MakeError("“" + std::string(text) + "” isn't a valid shortcut: " + parsed.message());
  }
  if (parsed->modifiers == 0) return MakeError(kModifierRequiredMessage);
  return parsed;
}

Status register_hotkey(AppContext& ctx, std::string_view accelerator,
                       std::optional<std::string_view> previous) {
  auto parsed = parse_hotkey(accelerator);
  if (!parsed.ok()) return parsed.error();

  platform::Hotkeys& hotkeys = ctx.platform.hotkeys;
  hotkeys.unregister_all();
  auto registered = hotkeys.register_hotkey(*parsed);
  if (registered.ok()) {
    ctx.state.hotkey_error.set(std::nullopt);
    ctx.state.accepted_hotkey.set(std::string(accelerator));
    return {};
  }

  log_line("hotkey registration failed: " + registered.message());
  if (previous) {
    if (auto old = parse_hotkey(*previous); old.ok()) (void)hotkeys.register_hotkey(*old);
  }
  // No other app is to blame where the desktop takes no shortcut from any
  // program: the user binds the command there.
  const std::string& command = ctx.platform.session.manual_hotkey_command;
  if (!command.empty()) {
    return MakeError("Couldn't register " + std::string(accelerator) +
                     ": this desktop lets no app set a shortcut. Bind “" + command +
                     "” to it in the desktop's keyboard settings.");
  }
  return MakeError("Couldn't register " + std::string(accelerator) +
                   ". Another app may already use it — try a different combination. (" +
                   registered.message() + ")");
}

void migrate_default_hotkey(AppContext& ctx) {
  std::lock_guard edit(ctx.state.settings_edit_mutex);
  db::Settings next = ctx.state.settings_snapshot();
  if (next.hotkey_migrated || next.hotkey != db::kFormerDefaultHotkey) return;
  if (db::kFormerDefaultHotkey == db::kDefaultHotkey) return;
  next.hotkey = std::string(db::kDefaultHotkey);
  next.hotkey_migrated = true;
  auto saved = save_settings(ctx.state, std::move(next));
  if (!saved.ok()) {
    log_line("the default shortcut was not moved: " + saved.message());
    return;
  }
  log_line("shortcut moved from the former default " + std::string(db::kFormerDefaultHotkey) +
           " to " + std::string(db::kDefaultHotkey));
  ctx.state.notice.set(std::string(kHotkeyMovedNotice));
}

void register_startup_hotkey(AppContext& ctx) {
  const std::string hotkey = ctx.state.settings_snapshot().hotkey;
  auto registered = register_hotkey(ctx, hotkey, std::nullopt);
  if (!registered.ok()) ctx.state.hotkey_error.set(registered.message());
}

void on_hotkey(AppContext& ctx, platform::HotkeyState state) {
  if (state != platform::HotkeyState::kPressed) return;
  log_timing("hotkey handled");
  if (ctx.platform.shell.window_visible(platform::kPopupLabel)) {
    hide_popup(ctx);
  } else {
    show_popup(ctx, true);
  }
}

void on_hotkey_outcome(AppContext& ctx, const Status& outcome) {
  if (outcome.ok()) {
    ctx.state.hotkey_error.set(std::nullopt);
  } else {
    log_line("hotkey registration failed: " + outcome.message());
    const std::string accelerator =
        ctx.state.accepted_hotkey.get().value_or(ctx.state.settings_snapshot().hotkey);
    ctx.state.hotkey_error.set("Couldn't register " + accelerator + ": " + outcome.message() + ".");
  }
  emit_status(ctx);
}

void on_hotkey_changed(AppContext& ctx, const platform::Accelerator& accelerator) {
  const std::optional<std::string> text = format_accelerator(accelerator);
  // Kept as it is, the stored shortcut is what the next start registers.
  if (!text || accelerator.modifiers == 0) {
    log_line("the shortcut set in the desktop's settings " +
             (text ? "(" + *text + ") has no modifier" : std::string("has no name here")) +
             "; the stored shortcut " + ctx.state.settings_snapshot().hotkey + " stays");
    return;
  }
  // The UI thread runs this: it may take the settings-edit lock, never
  // hotkey_change_mutex (set_hotkey holds that while it waits for this thread).
  auto saved = [&]() -> std::optional<Result<db::Settings>> {
    std::lock_guard edit(ctx.state.settings_edit_mutex);
    db::Settings next = ctx.state.settings_snapshot();
    if (auto stored = parse_hotkey(next.hotkey); stored.ok() && *stored == accelerator) {
      return std::nullopt;
    }
    next.hotkey = *text;
    next.hotkey_migrated = true;
    return save_settings(ctx.state, std::move(next));
  }();
  if (!saved) return;
  if (!saved->ok()) {
    log_line("the shortcut " + *text +
             " set in the desktop's settings was not saved: " + saved->message());
    return;
  }
  log_line("shortcut changed in the desktop's settings to " + *text);
  ctx.state.hotkey_error.set(std::nullopt);
  ctx.state.accepted_hotkey.set(*text);
  emit_settings_changed(ctx, **saved);
  emit_status(ctx);
}

void install_hotkey_handler(AppContext& ctx) {
  ctx.platform.hotkeys.set_handler(
      [&ctx](const platform::Accelerator&, platform::HotkeyState state) { on_hotkey(ctx, state); });
  ctx.platform.hotkeys.set_outcome_handler(
      [&ctx](const platform::Accelerator&, const Status& outcome) {
        on_hotkey_outcome(ctx, outcome);
      });
  ctx.platform.hotkeys.set_change_handler(
      [&ctx](const platform::Accelerator& accelerator) { on_hotkey_changed(ctx, accelerator); });
}

Result<db::Settings> set_hotkey(AppContext& ctx, const std::string& accelerator) {
  // Registering waits for the UI thread, which may itself be waiting for the
  // settings-edit lock (the tray's recording switch), so that lock is taken
  // only around the save, never across the registration.
  std::lock_guard change(ctx.state.hotkey_change_mutex);
  const std::string previous = ctx.state.settings_snapshot().hotkey;
  PELTA_RETURN_IF_ERROR(register_hotkey(ctx, accelerator, previous));

  auto saved = [&] {
    std::lock_guard edit(ctx.state.settings_edit_mutex);
    db::Settings next = ctx.state.settings_snapshot();
    next.hotkey = accelerator;
    // A shortcut the user chose is never moved by migrate_default_hotkey.
    next.hotkey_migrated = true;
    return save_settings(ctx.state, std::move(next));
  }();
  if (!saved.ok()) {
    // The stored shortcut is still the previous one; make it the working one
    // again so the settings and the desktop agree. When that fails too, no
    // shortcut is active and the status must say so.
    if (auto restored = register_hotkey(ctx, previous, std::nullopt); !restored.ok()) {
      ctx.state.hotkey_error.set(restored.message());
      emit_status(ctx);
    }
    return saved.error();
  }
  emit_settings_changed(ctx, *saved);
  emit_status(ctx);
  return saved;
}

}  // namespace pelta::app
