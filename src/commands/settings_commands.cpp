// The settings commands: "get_settings" and "update_settings".
#include "commands/settings_commands.h"

#include <mutex>

#include "app/launch_at_startup.h"
#include "app/theme.h"
#include "db/prune.h"
#include "platform/clock.h"
#include "popup/popup.h"
#include "state/events.h"
#include "state/settings_store.h"
#include "state/status.h"

namespace pelta::commands {

// Reads the settings record and replaces it as a whole, together with the work a change brings.
// The handler decodes the page's object into a db::Settings, update_settings saves it, and the
// saved record goes back as JSON. Reading the old record and saving the new one happen under
// settings_edit_mutex. The popup, theme, pruning and events follow after that lock is released.
nlohmann::ordered_json settings_json(const db::Settings& settings) {
  return nlohmann::ordered_json::parse(db::settings_to_json(settings));
}

Result<db::Settings> update_settings(app::AppContext& ctx, db::Settings requested) {
  auto& state = ctx.state;
  // Held from the snapshot to the save, so two calls cannot both start from the same old record
  // and the later one put back a field the earlier one had changed.
  std::unique_lock edit(state.settings_edit_mutex);
  const db::Settings old = state.settings_snapshot();

  // Recording, consent and the hotkey have commands of their own; the
  // hotkey's migration mark belongs to the program, not the page.
  db::Settings next = std::move(requested);
  next.recording_enabled = old.recording_enabled;
  next.consent_given = old.consent_given;
  next.hotkey = old.hotkey;
  next.hotkey_migrated = old.hotkey_migrated;

  // The sign-in entry is switched before the save, so a refusal can still put the old value into
  // the record.
  if (next.launch_at_startup != old.launch_at_startup) {
    auto switched = state.desktop
                        ? app::set_launch_at_sign_in(ctx.platform.autostart, next.launch_at_startup)
                        : Status(MakeError(std::string(kLaunchAtSignInNeedsDesktop)));
    if (!switched.ok()) {
      // The other changes stand; the front end reloads the settings.
      next.launch_at_startup = old.launch_at_startup;
      auto saved = app::save_settings(state, next);
      // A failed save takes precedence over the refusal, since then the other changes did not
      // stand either.
      return saved.ok() ? switched.error() : saved.error();
    }
  }

  auto saved = app::save_settings(state, next);
  if (!saved.ok()) return saved.error();
  edit.unlock();
  const db::Settings& settings = *saved;

  // From here on the saved record is compared with the old one, so an unchanged field causes no
  // work.
  if (settings.show_preview != old.show_preview) {
    // The lambda copies the target and drops its lock before place_popup starts, so the popup is
    // placed without holding popup_target_mutex.
    app::place_popup(ctx, [&] {
      std::lock_guard lock(state.popup_target_mutex);
      return state.popup_target;
    }());
  }
  if (settings.theme != old.theme) app::apply_theme(ctx.platform.shell, settings.theme);

  std::int64_t removed = 0;
  {
    std::lock_guard db_lock(state.db_mutex);
    auto pruned = db::prune_history(*state.db, app::retention_limits(state),
                                    ctx.platform.clock.now_unix_ms());
    if (!pruned.ok()) return db::database_error(pruned.message());
    removed = *pruned;
  }
  // The block above has ended, so the db lock is free when the events go out.
  if (removed > 0) app::emit(ctx.platform.shell, app::kHistoryChanged);
  app::emit_settings_changed(ctx, settings);
  return saved;
}

void add_settings_commands(Dispatcher& dispatcher) {
  dispatcher.add({"get_settings", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    return settings_json(ctx.state.settings_snapshot());
                  }});
  dispatcher.add({"update_settings",
                  {{"settings", ArgKind::kObject}},
                  [](app::AppContext& ctx, const Args& args) -> Result<Json> {
                    auto requested = db::settings_from_json(args.object("settings"));
                    if (!requested.ok()) {
                      return MakeError("Those settings can't be read (" + requested.message() +
                                       ").");
                    }
                    auto saved = update_settings(ctx, std::move(requested).value());
                    if (!saved.ok()) return saved.error();
                    return settings_json(*saved);
                  }});
}

}  // namespace pelta::commands
