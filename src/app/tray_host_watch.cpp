// The check for a notification area that shows the tray icon.
#include "app/tray_host_watch.h"

#include <pthread.h>

#include "base/log.h"
#include "platform/clock.h"
#include "platform/tray.h"
#include "state/status.h"

namespace pelta::app {

// Polls the tray from its own thread until it is hosted, gone or the deadline passes, and then
// reports it missing.
void report_missing_tray(AppContext& ctx) {
  // The exchange is atomic, so of several callers only the first logs and notifies.
  if (ctx.state.tray_missing.exchange(true)) return;
  log_line("tray: no notification area showed the icon; open Pelta with the hotkey");
  set_notice(ctx, kNoTrayNotice);
}

TrayHostWatch::TrayHostWatch(AppContext& ctx)
    : ctx_(ctx), thread_([this](std::stop_token stop) { run(stop); }) {}

TrayHostWatch::~TrayHostWatch() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TrayHostWatch::run(const std::stop_token& stop) {
  pthread_setname_np(pthread_self(), "tray-watch");
  platform::Clock& clock = ctx_.platform.clock;
  const auto deadline = clock.monotonic() + kTrayHostWaitMs;
  while (!stop.stop_requested()) {
    if (!ctx_.platform.tray.exists() || ctx_.platform.tray.hosted()) return;
    // Tested after hosted(), so an icon shown right at the deadline still counts. With 5000 ms and
    // 100 ms steps that is about 50 polls.
    if (clock.monotonic() >= deadline) {
      report_missing_tray(ctx_);
      return;
    }
    clock.sleep_for(kTrayHostPollIntervalMs);
  }
}

}  // namespace pelta::app
