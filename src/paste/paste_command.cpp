// run_paste: load, prepare, write, record the use, announce, deliver.
#include "paste/paste_command.h"

#include <mutex>

#include "base/log.h"
#include "clipboard/clipboard_access.h"
#include "paste/clipboard_writer.h"
#include "paste/keystrokes.h"
#include "paste/paste_content.h"
#include "paste/paste_keys.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "popup/popup.h"
#include "rich/dib_encode.h"
#include "state/events.h"
#include "transform/clipboard_text.h"
#include "transform/placeholders.h"

namespace pelta::paste {

namespace {

constexpr std::string_view kSnippetUseSql = "UPDATE snippets SET last_used_at = ?2 WHERE id = ?1";
constexpr std::string_view kEntryUseSql = "UPDATE entries SET last_used_at = ?2 WHERE id = ?1";

Status record_use(app::AppContext& ctx, const PasteRequest& request) {
  std::lock_guard lock(ctx.state.db_mutex);
  auto statement =
      ctx.state.db->prepare(request.kind == ItemKind::kSnippet ? kSnippetUseSql : kEntryUseSql);
  if (!statement.ok()) return db::database_error(statement.message());
  Status ran = statement->bind(1, request.id).bind(2, ctx.platform.clock.now_unix_ms()).run();
  if (!ran.ok()) return db::database_error(ran.message());
  return {};
}

// A paste that stays on the clipboard only; the log keeps why (no content).
PasteOutcome copied_only(std::string reason, std::optional<std::string> target_app,
                         PasteKey manual_key = PasteKey::kCtrlV) {
  log_line("pasted item copied only: " + reason);
  return PasteOutcome{PasteOutcome::Status::kCopiedOnly, std::move(reason), std::move(target_app),
                      manual_key};
}

nlohmann::ordered_json paste_keys_json(PasteKey key) {
  switch (key) {
    case PasteKey::kCtrlV:
      return "Ctrl+V";
    case PasteKey::kCtrlShiftV:
      return "Ctrl+Shift+V";
    case PasteKey::kNone:
      break;
  }
  return nullptr;
}

PasteKey target_paste_key(app::AppContext& ctx, const platform::WindowFacts& window) {
  const std::vector<std::string> user_terminals = ctx.state.settings_snapshot().terminal_apps;
  return paste_key_for(window.instance, window.class_name, user_terminals);
}

}  // namespace

nlohmann::ordered_json to_json(const PasteOutcome& outcome) {
  nlohmann::ordered_json json;
  auto app = [&outcome] {
    return outcome.target_app ? nlohmann::ordered_json(*outcome.target_app)
                              : nlohmann::ordered_json(nullptr);
  };
  switch (outcome.status) {
    case PasteOutcome::Status::kPasted:
      json["status"] = "pasted";
      json["targetApp"] = app();
      break;
    case PasteOutcome::Status::kCopiedOnly:
      json["status"] = "copiedOnly";
      json["reason"] = outcome.reason;
      json["targetApp"] = app();
      json["pasteKeys"] = paste_keys_json(outcome.manual_key);
      break;
    case PasteOutcome::Status::kCopied:
      json["status"] = "copied";
      break;
  }
  return json;
}

Result<PasteOutcome> run_paste(app::AppContext& ctx, const PasteRequest& request) {
  // 1. The listener window owns the program's writes; without it a write
  //    would be captured again.
  const platform::WindowId listener = ctx.state.monitor_hwnd.load();
  if (listener == platform::kNoWindow) return MakeError(kMonitorNotRunningError);

  // 2. Load.
  std::optional<PasteContent> loaded;
  {
    std::lock_guard lock(ctx.state.db_mutex);
    auto content = load_paste_content(*ctx.state.db, request.kind, request.id);
    if (!content.ok()) return db::database_error(content.message());
    loaded = std::move(*content);
  }
  if (!loaded) return MakeError(kItemGoneError);
  PasteContent& content = *loaded;

  std::vector<ClipboardFormatPair> pairs;
  std::uint64_t caret_steps = 0;
  if (content.is_image) {
    // 3. Images: the PNG unchanged, then the bitmap made from it (step 6).
    if (request.transform) return MakeError(kImageTransformError);
  } else {
    // 4. Placeholders, snippets only.
    if (request.kind == ItemKind::kSnippet && transform::needs_expansion(content.text)) {
      const transform::LocalStamp stamp =
          transform::local_stamp_at(ctx.platform.clock.now_unix_ms());
      transform::Expansion expansion = transform::expand_placeholders(
          content.text, stamp,
          transform::clipboard_text_reader(ctx.platform.clipboard, ctx.platform.clock, listener));
      if (expansion.too_large) return MakeError(kExpandedTooLargeError);
      content.text = std::move(expansion.text);
      caret_steps = expansion.caret_steps;
    }
    // 5. Transform: text only, no rich forms, no caret steps.
    if (request.transform) {
      content.text = transform::apply_transform(*request.transform, content.text);
      if (content.text.empty()) return MakeError(kNothingLeftError);
      caret_steps = 0;
      content.forms = {};
    }
  }
  // 6. Formats.
  auto formats = content_format_pairs(ctx.platform.clipboard, content);
  if (!formats.ok()) return formats.error();
  pairs = std::move(*formats);

  // 7. Write; the listener skips the change with this number.
  auto written = write_clipboard(ctx.platform.clipboard, ctx.platform.clock, listener, pairs);
  if (!written.ok()) return MakeError("Couldn't copy: " + written.message());
  ctx.state.own_clipboard_seq.exchange(*written);

  // 8-9. Record the use and announce it, in every mode.
  PELTA_RETURN_IF_ERROR(record_use(ctx, request));
  app::emit(ctx.platform.shell, app::kHistoryChanged);

  // 10. Copy mode ends here.
  if (request.mode == PasteMode::kCopy) {
    app::hide_popup(ctx);
    return PasteOutcome{PasteOutcome::Status::kCopied, {}, std::nullopt};
  }

  // 11. Target check; the popup stays up on refusal.
  app::PasteTarget target;
  {
    std::lock_guard lock(ctx.state.popup_target_mutex);
    target = ctx.state.popup_target;
  }
  auto checked = check_paste_target(ctx, target.valid, target.window);
  if (auto* failure = std::get_if<PasteFailure>(&checked)) {
    return copied_only(failure->reason, failure->target_app);
  }

  // 12. The key that pastes the clipboard there; a terminal without one
  //     keeps the item copied, and the outcome says how to paste it.
  const PasteWindow& window = std::get<PasteWindow>(checked);
  const PasteKey key = target_paste_key(ctx, window.facts);
  if (key == PasteKey::kNone) return copied_only(kNoPasteKeyReason, window.app, key);

  // 13. Keystrokes and the snippet caret; on failure the popup comes back
  //     for the same target.
  auto sent = send_paste_keystrokes(ctx, window, key, caret_steps);
  if (auto* failure = std::get_if<PasteFailure>(&sent)) {
    app::show_popup(ctx, false);
    return copied_only(failure->reason, failure->target_app, key);
  }
  return PasteOutcome{
      PasteOutcome::Status::kPasted, {}, std::get<std::optional<std::string>>(sent)};
}

}  // namespace pelta::paste
