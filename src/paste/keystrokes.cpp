// check_paste_target, send_paste_keystrokes and move_caret_left.
#include "paste/keystrokes.h"

#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "platform/clipboard.h"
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

std::vector<platform::VirtualKey> paste_modifiers(PasteKey key) {
  if (key == PasteKey::kCtrlShiftV) return {platform::kVkControl, platform::kVkShift};
  return {platform::kVkControl};
}

// The caret steps go out only once the target has asked for the pasted
// text (or after kPasteFetchWait): a program that converts the selection
// after reading the next key events would otherwise move the caret in the
// text as it was before the paste.
void place_caret(app::AppContext& ctx, std::uint64_t fetched_before, std::uint64_t steps) {
  platform::Clock& clock = ctx.platform.clock;
  platform::Clipboard& clipboard = ctx.platform.clipboard;
  const auto deadline = clock.monotonic() + kPasteFetchWait;
  bool fetched = true;
  while (clipboard.served_conversions() == fetched_before) {
    if (clock.monotonic() >= deadline) {
      log_line(
          "the target did not fetch the pasted text in time; placing the snippet cursor anyway");
      fetched = false;
      break;
    }
    clock.sleep_for(kPollInterval);
  }
  // A target that reads the text through a pipe beside its key events may
  // still be inserting it.
  if (fetched && clipboard.fetch_settle() > std::chrono::milliseconds::zero()) {
    clock.sleep_for(clipboard.fetch_settle());
  }
  if (!move_caret_left(ctx.platform.keyboard, steps)) {
    log_line("couldn't place the snippet cursor (" + std::to_string(steps) + " steps)");
  }
}

}  // namespace

std::variant<PasteWindow, PasteFailure> check_paste_target(app::AppContext& ctx, bool valid,
                                                           platform::WindowId window) {
  platform::Desktop& desktop = ctx.platform.desktop;
  if (!valid) return PasteFailure{kNoTargetReason, std::nullopt};
  if (!desktop.is_window(window)) return PasteFailure{kTargetClosedReason, std::nullopt};
  PasteWindow target{window, desktop.window_facts(window), std::nullopt};
  target.app = capture::window_app_name(target.facts);
  const std::optional<std::string>& app = target.app;
  if (desktop.is_hung(window)) return PasteFailure{kTargetHungReason, app};
  const platform::ProcessId pid = target.facts.pid;
  // Where the session tells no window's process (Wayland without a way to
  // ask), an unknown one is no reason to refuse: nothing could confirm it.
  if (pid == 0 && !ctx.platform.session.window_identity) return target;
  if (pid == 0) return PasteFailure{kCannotConfirmReason, app};
  const std::optional<std::uint32_t> own_level = desktop.own_integrity_level();
  if (!own_level) return PasteFailure{kCannotConfirmReason, app};
  const std::optional<std::uint32_t> target_level = desktop.process_integrity_level(pid);
  if (!target_level) return PasteFailure{kCannotConfirmReason, app};
  if (*target_level > *own_level) return PasteFailure{kElevatedReason, app};
  return target;
}

std::variant<std::optional<std::string>, PasteFailure> send_paste_keystrokes(
    app::AppContext& ctx, const PasteWindow& target, PasteKey key, std::uint64_t caret_steps) {
  platform::Desktop& desktop = ctx.platform.desktop;
  platform::Keyboard& keyboard = ctx.platform.keyboard;
  platform::Clock& clock = ctx.platform.clock;

  const platform::WindowId window = target.window;
  const std::optional<std::string>& app = target.app;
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

  if (keyboard.can_tell_held_keys()) {
    const auto modifier_deadline = clock.monotonic() + kModifierWait;
    for (;;) {
      if (!any_modifier_held(keyboard)) break;
      if (clock.monotonic() > modifier_deadline) {
        force_release_modifiers(keyboard);
        break;
      }
      clock.sleep_for(kPollInterval);
    }
  } else if (keyboard.types_keys()) {
    // Nothing says whether the hotkey's or the quick key's modifiers (Alt
    // of Alt+1) are still down, and where the desktop shares its modifier
    // state with these keys a held Alt would turn Ctrl+V into Ctrl+Alt+V:
    // give them the time a visible modifier would get. No forced release:
    // key-ups for keys not known to be down could release the user's own.
    clock.sleep_for(kUnseenModifierSettle);
  }

  if (desktop.foreground_window() != window) return PasteFailure{kFocusStolenReason, app};

  const std::vector<platform::VirtualKey> modifiers = paste_modifiers(key);
  std::vector<KeyEvent> batch;
  for (const platform::VirtualKey modifier : modifiers) batch.push_back({modifier, false});
  batch.push_back({platform::kVkV, false});
  batch.push_back({platform::kVkV, true});
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) batch.push_back({*it, true});

  // Read just before the keys go out: a fetch counted after this is the
  // target reading the paste.
  const std::uint64_t fetched_before = ctx.platform.clipboard.served_conversions();
  if (keyboard.send_batch(batch) != batch.size()) {
    std::vector<KeyEvent> ups;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) ups.push_back({*it, true});
    std::string reason = keyboard.refusal_reason();
    (void)keyboard.send_batch(ups);
    if (reason.empty()) reason = kKeysRejectedReason;
    return PasteFailure{std::move(reason), app};
  }
  if (caret_steps > 0) place_caret(ctx, fetched_before, caret_steps);
  return app;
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
