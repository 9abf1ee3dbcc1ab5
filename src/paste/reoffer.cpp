// reoffer_lost_copy: check the lost change against the recorded one, load,
// write.
#include "paste/reoffer.h"

#include <mutex>

#include "base/log.h"
#include "db/prune.h"
#include "paste/clipboard_writer.h"
#include "paste/paste_content.h"
#include "platform/clock.h"

namespace pelta::paste {

void reoffer_lost_copy(app::AppContext& ctx, std::uint32_t lost_sequence) {
  const std::int64_t id = ctx.state.recorded_entry_id.load();
  if (lost_sequence == 0 || id == 0 || ctx.state.recorded_clipboard_seq.load() != lost_sequence) {
    return;  // not stored: it stays gone
  }
  const platform::WindowId listener = ctx.state.monitor_hwnd.load();
  if (listener == platform::kNoWindow) return;
  std::optional<PasteContent> content;
  {
    std::lock_guard lock(ctx.state.db_mutex);
    // A secret whose time has come stays gone, even before the expiry pass
    // has removed its row.
    auto expired = db::entry_expired(*ctx.state.db, id, ctx.platform.clock.now_unix_ms());
    if (!expired.ok()) {
      log_line("re-offer failed: database error: " + expired.message());
      return;
    }
    if (*expired) return;
    auto loaded = load_paste_content(*ctx.state.db, ItemKind::kEntry, id);
    if (!loaded.ok()) {
      log_line("re-offer failed: database error: " + loaded.message());
      return;
    }
    content = std::move(*loaded);
  }
  if (!content) return;  // deleted since
  auto pairs = content_format_pairs(ctx.platform.clipboard, *content);
  if (!pairs.ok()) {
    log_line("re-offer failed: " + pairs.message());
    return;
  }
  auto written = write_clipboard(ctx.platform.clipboard, ctx.platform.clock, listener, *pairs);
  if (!written.ok()) {
    log_line("re-offer failed: " + written.message());
    return;
  }
  ctx.state.own_clipboard_seq.exchange(*written);
  ctx.state.recorded_clipboard_seq.store(0);
  log_line("the last copy was offered again after its application exited");
}

}  // namespace pelta::paste
