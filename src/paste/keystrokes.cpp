// check_paste_target, send_paste_keystrokes and move_caret_left.
#include "paste/keystrokes.h"

#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "popup/popup.h"
#include "processes/process_names.h"

namespace pelta::paste {

namespace {

using platform::KeyEvent;

bool any_modifier_held(platform::Keyboard& keyboard) {
  for (const platform::VirtualKey key : kWatchedModifiers) {
    if (keyboard.is_key_held(key)) return true;
  }
  return false;
}

// 0xE8 down and up first (so releasing Alt or Win alone opens no menu),
// then a key-up for each modifier still held.
void force_release_modifiers(platform::Keyboard& keyboard) {
  std::vector<KeyEvent> batch = {{platform::kVkUnassigned, false}, {platform::kVkUnassigned, true}};
  for (const platform::VirtualKey key : kWatchedModifiers) {
    if (keyboard.is_key_held(key)) batch.push_back({key, true});
  }
  (void)keyboard.send_batch(batch);
}

}  // namespace

std::variant<platform::WindowId, PasteFailure> check_paste_target(app::AppContext& ctx, bool valid,
                                                                  platform::WindowId window) {
  platform::Desktop& desktop = ctx.platform.desktop;
  if (!valid) return PasteFailure{kNoTargetReason, std::nullopt};
  if (!desktop.is_window(window)) return PasteFailure{kTargetClosedReason, std::nullopt};
  const std::optional<std::string> app = capture::window_app_name(desktop, window);
  if (desktop.is_hung(window)) return PasteFailure{kTargetHungReason, app};
  const platform::ProcessId pid = desktop.window_pid(window);
  // Where the session tells no window's process (Wayland without a way to
  // ask), an unknown one is no reason to refuse: nothing could confirm it.
  if (pid == 0 && !ctx.platform.session.window_identity) return window;
  if (pid == 0) return PasteFailure{kCannotConfirmReason, app};
  const std::optional<std::uint32_t> own_level = desktop.own_integrity_level();
  if (!own_level) return PasteFailure{kCannotConfirmReason, app};
  const std::optional<std::uint32_t> target_level = desktop.process_integrity_level(pid);
  if (!target_level) return PasteFailure{kCannotConfirmReason, app};
  if (*target_level > *own_level) return PasteFailure{kElevatedReason, app};
  return window;
}

std::variant<std::optional<std::string>, PasteFailure> send_paste_keystrokes(
    app::AppContext& ctx, platform::WindowId window) {
  platform::Desktop& desktop = ctx.platform.desktop;
  platform::Keyboard& keyboard = ctx.platform.keyboard;
  platform::Clock& clock = ctx.platform.clock;

  const std::optional<std::string> app = capture::window_app_name(desktop, window);
  (void)desktop.set_foreground_window(window);
  app::hide_popup(ctx);

  const auto focus_deadline = clock.monotonic() + kForegroundWait;
  for (;;) {
    const platform::WindowId front = desktop.foreground_window();
    if (front != platform::kNoWindow && front == window) break;
    if (clock.monotonic() > focus_deadline) return PasteFailure{kFocusFailedReason, app};
    clock.sleep_for(kPollInterval);
  }

  clock.sleep_for(kFocusSettle);

  const auto modifier_deadline = clock.monotonic() + kModifierWait;
  for (;;) {
    if (!any_modifier_held(keyboard)) break;
    if (clock.monotonic() > modifier_deadline) {
      force_release_modifiers(keyboard);
      break;
    }
    clock.sleep_for(kPollInterval);
  }

  if (desktop.foreground_window() != window) return PasteFailure{kFocusStolenReason, app};

  const KeyEvent ctrl_v[] = {{platform::kVkControl, false},
                             {platform::kVkV, false},
                             {platform::kVkV, true},
                             {platform::kVkControl, true}};
  if (keyboard.send_batch(ctrl_v) == std::size(ctrl_v)) return app;
  const KeyEvent ctrl_up[] = {{platform::kVkControl, true}};
  (void)keyboard.send_batch(ctrl_up);
  return PasteFailure{kKeysRejectedReason, app};
}

bool move_caret_left(platform::Keyboard& keyboard, std::uint64_t steps) {
  if (steps == 0 || steps > kMaxCaretSteps) return false;
  std::vector<KeyEvent> batch;
  batch.reserve(static_cast<std::size_t>(steps) * 2);
  for (std::uint64_t i = 0; i < steps; ++i) {
    batch.push_back({platform::kVkLeft, false});
    batch.push_back({platform::kVkLeft, true});
  }
  return keyboard.send_batch(batch) == batch.size();
}

}  // namespace pelta::paste
