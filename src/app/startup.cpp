// The start-up routine, step by step.
#include "app/startup.h"

#include <mutex>

#include "app/hotkey.h"
#include "app/retention.h"
#include "app/settings_window.h"
#include "app/storage_open.h"
#include "app/theme.h"
#include "app/tray_menu.h"
#include "base/log.h"
#include "db/erase_traces.h"
#include "media/entry_data_read.h"
#include "paste/reoffer.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "popup/popup.h"
#include "state/settings_store.h"
#include "updates/update_state.h"
#include "updates/update_thread.h"

namespace pelta::app {
namespace {

// Moves the opened storage into a heap-allocated RunningApp and builds the rest of the program on
// its context, which the handlers and callbacks refer to. The desktop steps come in an order where
// later ones rely on earlier ones; the retention and update threads follow, then the settings
// window. An early return destroys the partly built app, whose members go in reverse order of
// declaration. Failures of storage, tray, clipboard listener or retention thread end the start,
// while a failed prune or update thread is only logged.
inline constexpr int kExitFatalDatabase = 1;
inline constexpr int kExitStartupFailed = 2;

// An older product's launch entry is replaced by the program's own.
void move_legacy_launch_entry(platform::Autostart& autostart) {
  // Without a legacy entry nothing is enabled, so a user who had launch at sign-in off keeps it
  // off.
  if (autostart.is_packaged() || !autostart.legacy_entry_present()) return;
  // The new entry is made only after the old one is gone; a failed removal ends the move rather
  // than leaving both.
  if (!autostart.remove_legacy_entry().ok()) return;
  if (autostart.enable().ok()) log_line("moved launch-at-sign-in entry to the new name");
}

// The setting mirrors the real state, which the user may change outside.
void reconcile_launch_at_sign_in(AppContext& ctx) {
  const bool actual = ctx.platform.autostart.is_enabled();
  // Held from the snapshot to the save, so that a change by another holder of this mutex is not
  // overwritten with an older copy.
  std::lock_guard edit(ctx.state.settings_edit_mutex);
  auto settings = ctx.state.settings_snapshot();
  // Equal values skip the write. If the setting says true but the entry was removed outside,
  // actual is false and false is saved.
  if (settings.launch_at_startup == actual) return;
  settings.launch_at_startup = actual;
  (void)save_settings(ctx.state, settings);
}

void startup_prune(AppContext& ctx) {
  // The one lock covers both the prune and the backup sweep, which also share the same time.
  std::lock_guard db_lock(ctx.state.db_mutex);
  const std::int64_t now_ms = ctx.platform.clock.now_unix_ms();
  // Secrets that expired while the program was not running go now, with
  // every trace of their text in the indexes and the log.
  auto pruned = db::prune_history(*ctx.state.db, retention_limits(ctx.state), now_ms);
  // A failed prune doesn't stop the start, and the backup sweep below still runs.
  if (!pruned.ok()) log_line("startup prune failed: " + pruned.message());
  sweep_migration_backups(ctx.state.db_path, now_ms);
}

}  // namespace

StartupResult run_startup(platform::Platform& platform, const StartupOptions& options) {
  auto opened = open_storage(options.data_dir);
  if (auto* failure = std::get_if<OpenFailure>(&opened)) {
    // Only this stage hands its message back to the caller; the database stage shows a box and
    // leaves the error text empty.
    if (failure->stage == OpenFailure::Stage::kDataDir) {
      return {nullptr, kExitStartupFailed, failure->message};
    }
    platform.shell.show_error_box(kFatalCaption,
                                  fatal_database_text(failure->message, failure->db_path));
    return {nullptr, kExitFatalDatabase};
  }
  auto& storage = std::get<OpenedStorage>(opened);

  auto app = std::make_unique<RunningApp>();
  app->in_use = std::move(storage.in_use);
  app->state = std::make_unique<AppState>(storage.db_path, std::move(storage.db),
                                          std::move(storage.settings));
  app->context = std::make_unique<AppContext>(AppContext{*app->state, platform, options.updates});
  // The context lives on the heap, so references to it stay valid when app is moved into the
  // result.
  AppContext& ctx = *app->context;

  ctx.state.desktop = options.desktop;
  if (storage.import_failure) ctx.state.notice.set(import_failed_notice(*storage.import_failure));
  if (options.desktop) {
    // The entry is moved before the setting is compared, so the comparison sees the outcome of the
    // move.
    move_legacy_launch_entry(platform.autostart);
    reconcile_launch_at_sign_in(ctx);
  }
  startup_prune(ctx);

  if (options.desktop) {
    app->media = std::make_unique<media::MediaRequestPool>(
        media::locked_entry_data_reader(ctx.state.db_mutex, *ctx.state.db));
    install_popup_window_handler(ctx);
    apply_theme(platform.shell, ctx.state.settings_snapshot().theme);
    if (auto tray = build_tray(ctx); !tray.ok()) {
      log_line("fatal: tray: " + tray.message());
      return {nullptr, kExitStartupFailed};
    }
    // Started after build_tray because the watch ends at once when it finds no tray.
    app->tray_watch = std::make_unique<TrayHostWatch>(ctx);
    // The handler is in place before the hotkey is registered, so the first press finds it.
    install_hotkey_handler(ctx);
    migrate_default_hotkey(ctx);
    register_startup_hotkey(ctx);
    auto listener = capture::start_clipboard_listener(
        ctx, [&ctx](std::uint32_t lost) { paste::reoffer_lost_copy(ctx, lost); });
    if (!listener.ok()) {
      log_line("fatal: clipboard monitor: " + listener.message());
      return {nullptr, kExitStartupFailed};
    }
    app->listener = std::move(listener).value();
    ctx.state.monitor_hwnd.store(app->listener->window());
  }
  if (options.retention_thread && !start_retention_thread(ctx)) {
    log_line("fatal: cannot start the retention thread");
    return {nullptr, kExitStartupFailed};
  }
  // The tests run left to right, so a null updates pointer is never followed, and the thread is
  // started only when every condition before it holds.
  if (options.update_thread && options.updates && options.updates->supported() &&
      !updates::start_update_thread(ctx)) {
    log_line("cannot start the updates thread");
  }
  if (options.desktop) {
    // A start at sign-in stays quiet in the tray once the user has accepted
    // the privacy notice; every other start shows the settings window.
    if (!(options.autostart && ctx.state.settings_snapshot().consent_given)) {
      open_settings_window(ctx);
    }
  }
  return {std::move(app), 0};
}

}  // namespace pelta::app
