// The update state machine: check, install, dismiss.
#include "updates/update_state.h"

#include "base/log.h"
#include "platform/clock.h"
#include "state/events.h"
#include "state/status.h"

namespace pelta::updates {
namespace {

// Locks the status, applies `change` and answers whether the check or
// install may go ahead.
bool begin(Updates& updates, bool install) {
  // Testing and marking happen in one change_status call; done in two, another check could start
  // between them.
  return updates.change_status([&](UpdateStatus& status) {
    // Only a check can be turned away, by a running check or install. The install branch answers
    // true whatever the flags say, so install_update doesn't read the result.
    if (!install && (status.checking || status.installing)) return false;
    if (install) {
      status.installing = true;
    } else {
      status.checking = true;
    }
    // The error of an earlier attempt goes as soon as a new one starts.
    status.error.reset();
    return true;
  });
}

}  // namespace

// Every key is written each time, with null for a missing value, so a listener need not tell an
// absent key from an empty one.
nlohmann::ordered_json update_status_json(const UpdateStatus& status) {
  nlohmann::ordered_json out;
  out["supported"] = status.supported;
  out["checking"] = status.checking;
  out["installing"] = status.installing;
  if (status.available) {
    nlohmann::ordered_json available;
    available["version"] = status.available->version;
    available["notes"] = status.available->notes ? nlohmann::ordered_json(*status.available->notes)
                                                 : nlohmann::ordered_json(nullptr);
    out["available"] = std::move(available);
  } else {
    out["available"] = nullptr;
  }
  out["lastChecked"] = status.last_checked ? nlohmann::ordered_json(*status.last_checked) : nullptr;
  out["error"] = status.error ? nlohmann::ordered_json(*status.error) : nullptr;
  return out;
}

Updates& updates_of(app::AppContext& ctx) {
  // Contexts without an update state share this one object, which has no updater. Being static, it
  // keeps the returned reference valid.
  static Updates unsupported(nullptr);
  return ctx.updates ? *ctx.updates : unsupported;
}

UpdateStatus update_status_snapshot(Updates& updates) {
  UpdateStatus status = updates.status();
  // Support is a property of the Updates object, so it is filled into this local status for each
  // snapshot.
  status.supported = updates.supported();
  return status;
}

void emit_update_status(app::AppContext& ctx, Updates& updates) {
  // Written from the ordered record so the keys keep their documented order.
  ctx.platform.shell.emit(app::kUpdateChanged,
                          update_status_json(update_status_snapshot(updates))
                              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The status is sent once when the check starts and once when it ends, with either a result or an
// error.
void check_for_updates_now(app::AppContext& ctx) {
  Updates& updates = updates_of(ctx);
  if (!updates.supported()) return;
  // A refused check sends nothing, as the operation already running reports its own end.
  if (!begin(updates, /*install=*/false)) return;
  emit_update_status(ctx, updates);

  auto found = updates.updater()->check();
  const std::int64_t now = ctx.platform.clock.now_unix_ms();
  if (!found.ok()) {
    log_line("update check failed: " + found.message());
    // A failed check leaves the release found earlier, if any, as it was. The status carries a
    // fixed message; the details go to the log.
    updates.change_status([&](UpdateStatus& status) {
      status.checking = false;
      status.last_checked = now;
      status.error = kCheckFailedMessage;
    });
    emit_update_status(ctx, updates);
    return;
  }

  // This is read before the status is overwritten below, because the comparison needs the result
  // of the check before.
  const auto previous = updates.status().available;
  const std::optional<Release>& release = *found;
  // An empty result is passed on as well, so a release that is no longer offered doesn't stay
  // pending.
  updates.set_pending(release);
  // The notice is raised only for a version that differs from the last one found. If 1.5.0 was
  // dismissed and is found again, it stays dismissed.
  if (release && (!previous || previous->version != release->version)) {
    log_line("update available: " + release->version);
    ctx.state.update_available.set(release->version);
    app::emit_status(ctx);
  }
  updates.change_status([&](UpdateStatus& status) {
    status.checking = false;
    status.last_checked = now;
    // The old release is cleared first, so a check that finds nothing leaves none available.
    status.available.reset();
    if (release) status.available = AvailableRelease{release->version, release->notes};
  });
  emit_update_status(ctx, updates);
}

Status install_update(app::AppContext& ctx, const platform::HttpProgress& observer) {
  Updates& updates = updates_of(ctx);
  // The release to install comes from the last check's pending one, not from the caller; without
  // it there is nothing to do and no status is sent.
  auto release = updates.take_pending();
  if (!release || !updates.supported()) return MakeError(kNothingToInstallMessage);
  begin(updates, /*install=*/true);
  emit_update_status(ctx, updates);
  log_line("installing update " + release->version);

  auto installed = updates.updater()->install(
      *release, [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
        // The total is sent as null when the size of the download isn't known.
        app::emit(ctx.platform.shell, app::kUpdateProgress,
                  {{"downloaded", downloaded},
                   {"total", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}});
        // The observer is optional; an empty one is skipped.
        if (observer) observer(downloaded, total);
      });
  if (installed.ok()) {
    // The restart hook returned (a test, or a failed exec): the new files are in place.
    updates.change_status([](UpdateStatus& status) {
      status.installing = false;
      status.available.reset();
    });
    emit_update_status(ctx, updates);
    return {};
  }
  log_line("update install failed: " + installed.message());
  // The available release is dropped on failure too. The next check then has no previous version
  // to compare with, and raises the notice again even for the same release.
  updates.change_status([](UpdateStatus& status) {
    status.installing = false;
    status.available.reset();
    status.error = kInstallFailedStatus;
  });
  emit_update_status(ctx, updates);
  // The caller gets a fixed message of its own, apart from the one put in the status; the cause
  // itself is only logged.
  return MakeError(kInstallFailedMessage);
}

// Only the notice is cleared. The release stays available in the update status and can still be
// installed.
Status dismiss_update_notice(app::AppContext& ctx) {
  ctx.state.update_available.set(std::nullopt);
  app::emit_status(ctx);
  return {};
}

}  // namespace pelta::updates
