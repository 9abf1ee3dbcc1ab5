// handle_listener_event: the checks a clipboard change passes before it is
// recorded, the snapshot under the open clipboard, and the hand-off to the
// storage routines; and the listener's health flag.
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "capture/capture_store.h"
#include "capture/listener.h"
#include "capture/snapshot.h"
#include "clipboard/clipboard_access.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "processes/process_names.h"
#include "rich/text_prepare.h"
#include "state/status.h"

namespace pelta::capture {

namespace {

void on_registration_outcome(app::AppContext& ctx, bool registered) {
  const bool previous = ctx.state.monitor_ok.exchange(registered);
  if (previous == registered) return;
  log_line(registered ? "clipboard listener registered"
                      : "clipboard listener unavailable; retrying");
  app::emit_status(ctx);
}

enum class HistoryInclusion : std::uint8_t { kAllowed, kRefused, kUnknown };

// kRefused when the copying application asked to keep the content out of
// clipboard histories ("CanIncludeInClipboardHistory" holding 0); kUnknown
// when its owner did not hand the value over in time.
// REQUIRES: an open session.
HistoryInclusion history_inclusion(platform::Clipboard& clipboard) {
  const platform::FormatId marker = registered_format(clipboard, kFormatCanIncludeInHistory);
  if (!format_available(clipboard, marker)) return HistoryInclusion::kAllowed;
  platform::FormatRead read = read_format_bytes(clipboard, marker, kMarkerReadLimitBytes);
  if (read.kind == platform::FormatRead::Kind::kBusy) return HistoryInclusion::kUnknown;
  if (read.kind != platform::FormatRead::Kind::kData || read.bytes.size() < 4) {
    return HistoryInclusion::kAllowed;
  }
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | read.bytes[static_cast<std::size_t>(i)];
  return value == 0 ? HistoryInclusion::kRefused : HistoryInclusion::kAllowed;
}

// An owner missed a read deadline for change `seq`: true (try again after
// the retry delay) for its first kBusyReadAttempts captures, then the
// change is given up quietly until the next change. One log line per
// change: an owner that never answers would otherwise write one a retry.
bool defer_slow_owner(app::AppState& state, std::uint32_t seq) {
  const int attempts =
      state.busy_read_seq.exchange(seq) == seq ? state.busy_read_attempts.load() + 1 : 1;
  state.busy_read_attempts.store(attempts);
  if (attempts >= kBusyReadAttempts) return false;
  if (attempts == 1) {
    log_line("capture deferred: the clipboard owner did not hand its data over in time");
  }
  state.last_clipboard_seq.store(0);
  return true;
}

// True when the copying application marked the content as private.
bool marked_private(platform::Clipboard& clipboard) {
  return format_available(clipboard, registered_format(clipboard, kFormatExcludeFromMonitor)) ||
         format_available(clipboard, registered_format(clipboard, kFormatViewerIgnore));
}

// A copy whose source cannot be told, on a desktop that withholds its
// window list from the program, while some apps are excluded: it may come
// from one of them (a password manager, typically), and a recorded secret
// would stay in the history, while a skipped copy is only missing from it.
// Logged once.
void skip_unjudged_copy(app::AppState& state) {
  if (state.unjudged_copy_logged.exchange(true)) return;
  log_line(
      "capture skipped: the desktop withholds which window is in front, so a copy cannot be "
      "checked against the excluded apps (logged once)");
}

// Remembers change `seq` with the row its capture stored, or as not stored
// (nothing: a skipped secret, a failed capture), so that the re-offer after
// its owner exits puts back exactly that row or nothing.
void remember_capture(app::AppContext& ctx, std::uint32_t seq, std::optional<std::int64_t> id) {
  ctx.state.recorded_entry_id.store(id.value_or(0));
  ctx.state.recorded_clipboard_seq.store(id ? seq : 0);
}

void hand_on(app::AppContext& ctx, CaptureSnapshot& snapshot,
             const std::optional<std::string>& source, std::uint32_t seq) {
  switch (snapshot.kind) {
    case CaptureSnapshot::Kind::kText: {
      rich::PreparedText prepared = rich::prepare_text(snapshot.text);
      switch (prepared.kind) {
        case rich::PreparedText::Kind::kText: {
          auto stored = capture_text(ctx, prepared.text, snapshot.forms, source);
          remember_capture(ctx, seq, stored.ok() ? *stored : std::nullopt);
          break;
        }
        case rich::PreparedText::Kind::kTooLarge:
          report_oversized_text(ctx, prepared.units);
          break;
        case rich::PreparedText::Kind::kBlank:
          break;
      }
      break;
    }
    case CaptureSnapshot::Kind::kTextTooLarge:
      report_oversized_text(ctx, snapshot.units);
      break;
    case CaptureSnapshot::Kind::kImage: {
      auto stored = capture_image(ctx, snapshot.image_kind, snapshot.bytes, source);
      remember_capture(ctx, seq, stored.ok() ? std::optional<std::int64_t>(*stored) : std::nullopt);
      break;
    }
    case CaptureSnapshot::Kind::kImageTooLarge:
      report_oversized_image(ctx, std::nullopt);
      break;
    case CaptureSnapshot::Kind::kNothing:
    case CaptureSnapshot::Kind::kBusy:  // deferred before this point
      break;
  }
}

bool on_clipboard_changed(app::AppContext& ctx, platform::WindowId listener_window) {
  platform::Clipboard& clipboard = ctx.platform.clipboard;
  platform::Desktop& desktop = ctx.platform.desktop;
  app::AppState& state = ctx.state;

  // 1. A repeated notification for a change already handled costs one swap.
  const std::uint32_t seq = clipboard.sequence_number();
  if (state.last_clipboard_seq.exchange(seq) == seq) return false;
  // 2-4. The program's own writes.
  const platform::WindowId owner = clipboard.owner();
  if (seq == state.own_clipboard_seq.load()) return false;
  if (owner != platform::kNoWindow && owner == listener_window) return false;
  // 5. Recording paused.
  if (!state.recording.load()) return false;
  // 6-7. Content its application marked as private.
  if (marked_private(clipboard)) return false;
  // 8. Source application: the owner's process, else the foreground window's.
  platform::WindowFacts source_window = desktop.window_facts(owner);
  AppIdentity source = window_identity(source_window);
  if (!source.known()) {
    source_window = desktop.window_facts(desktop.foreground_window());
    source = window_identity(source_window);
  }
  // Where windows carry an application id (Wayland) it names the source
  // too: excluded apps match it, and it stands in for an unknown process.
  if (!source.app_id && ctx.platform.session.window_class_is_app_id &&
      !source_window.class_name.empty()) {
    source.app_id = std::move(source_window.class_name);
  }
  // 9. Excluded applications, by executable or application id.
  const std::vector<std::string> excluded = state.settings_snapshot().excluded_apps;
  if (app_excluded(excluded, source)) {
    log_line("capture skipped: the copying app is excluded");
    return false;
  }
  if (!excluded.empty() && !source.known() && ctx.platform.session.window_list_withheld) {
    skip_unjudged_copy(state);
    return false;
  }
  // 10. Open, or defer the capture.
  std::optional<ClipboardSession> session =
      open_clipboard_with_retry(clipboard, ctx.platform.clock, listener_window);
  if (!session) {
    log_line("capture deferred: " + ClipboardError::Busy().text());
    state.last_clipboard_seq.store(0);
    return true;
  }
  // 6-7 again with the session open: on X11 the format list seen before
  // opening comes from the owner with a deadline and may be missing when
  // the owner was slow; the session's own list is complete.
  if (marked_private(clipboard)) return false;  // the session closes
  // 11. "Keep me out of clipboard histories."
  switch (history_inclusion(clipboard)) {
    case HistoryInclusion::kAllowed:
      break;
    case HistoryInclusion::kRefused:
      return false;  // the session closes
    case HistoryInclusion::kUnknown:
      session->close();
      return defer_slow_owner(state, seq);
  }
  // 12-13. Snapshot, then close at once.
  const db::Settings settings = state.settings_snapshot();
  CaptureSnapshot snapshot =
      read_capture_snapshot(clipboard, settings.keep_formatting, settings.save_images);
  session->close();
  if (snapshot.kind == CaptureSnapshot::Kind::kBusy) return defer_slow_owner(state, seq);
  // 14. A newer change landed while reading; it brings its own notification.
  if (clipboard.sequence_number() != seq) {
    state.last_clipboard_seq.store(0);
    return false;
  }
  // 15. Store.
  hand_on(ctx, snapshot, source.source(), seq);
  return false;
}

}  // namespace

bool handle_listener_event(app::AppContext& ctx, platform::WindowId listener_window,
                           ListenerEvent event) {
  switch (event) {
    case ListenerEvent::kRegistered:
      on_registration_outcome(ctx, true);
      return false;
    case ListenerEvent::kUnavailable:
      on_registration_outcome(ctx, false);
      return false;
    case ListenerEvent::kClipboardChanged:
      return on_clipboard_changed(ctx, listener_window);
  }
  return false;
}

}  // namespace pelta::capture
