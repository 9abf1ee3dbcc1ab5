// Delivery of a paste into the target window: the checks before anything
// is focused, the focus switch with its waits, the forced release of held
// modifiers, the one Ctrl+V batch, and the Left-arrow steps of a snippet
// caret. Every wait runs through the Clock port.
//
// Threading: runs on the paste command's worker thread with no program lock
// held; blocks it for up to about a second. Keeps no state.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "paste/paste_keys.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/types.h"
#include "state/context.h"

namespace pelta::paste {

inline constexpr std::chrono::milliseconds kPollInterval{10};
inline constexpr std::chrono::milliseconds kForegroundWait{500};
inline constexpr std::chrono::milliseconds kFocusSettle{40};
inline constexpr std::chrono::milliseconds kModifierWait{400};
// Where the keyboard cannot tell held keys, the modifiers get this long,
// the longest they are waited for where they can be seen.
inline constexpr std::chrono::milliseconds kUnseenModifierSettle = kModifierWait;
inline constexpr std::uint64_t kMaxCaretSteps = 2000;
// How long the caret steps wait for the target to fetch the pasted text.
// Programs that fetch it only after reading more key events (GTK) would
// otherwise move the caret before the text is in; one that never fetches
// (it had the text already) gets its steps after this bound.
inline constexpr std::chrono::milliseconds kPasteFetchWait{500};

// The modifiers that must be up before Ctrl+V, scanned in this order.
inline constexpr std::array<platform::VirtualKey, 8> kWatchedModifiers = {
    platform::kVkLShift, platform::kVkRShift, platform::kVkLControl, platform::kVkRControl,
    platform::kVkLMenu,  platform::kVkRMenu,  platform::kVkLWin,     platform::kVkRWin};

inline constexpr const char* kNoTargetReason = "No app window was active when Pelta opened.";
inline constexpr const char* kTargetClosedReason = "The window you were using has closed.";
inline constexpr const char* kTargetHungReason = "The target app isn't responding.";
inline constexpr const char* kCannotConfirmReason =
    "Pelta can't confirm it may type into the target app (it may be running as administrator).";
inline constexpr const char* kElevatedReason =
    "The target app runs as administrator, and Windows blocks Pelta from typing into it.";
inline constexpr const char* kFocusFailedReason =
    "Pelta couldn't switch back to the target window.";
inline constexpr const char* kFocusStolenReason = "Another window took focus before pasting.";
inline constexpr const char* kKeysRejectedReason = "Windows rejected the paste keystrokes.";

// Why a paste was not delivered (the item stays on the clipboard).
struct PasteFailure {
  std::string reason;
  std::optional<std::string> target_app;
  bool operator==(const PasteFailure&) const = default;
};

// A window a paste may be tried on, with what the desktop said of it (read
// once: on some desktops each question is a round trip to the compositor).
struct PasteWindow {
  platform::WindowId window = platform::kNoWindow;
  platform::WindowFacts facts;
  std::optional<std::string> app;  // window_app_name of the facts
};

// The window when a paste may be tried, else why not. Changes nothing on
// screen. Checks in order: valid flag, window exists, hung, process id,
// own integrity level, target integrity level, target not above own.
std::variant<PasteWindow, PasteFailure> check_paste_target(app::AppContext& ctx, bool valid,
                                                           platform::WindowId window);

// Brings `target` to the front, hides the popup, waits for the focus
// (500 ms) and the hotkey's modifiers (40 ms settle, then 400 ms; still
// held → 0xE8 down/up and key-ups for them; a keyboard that cannot tell
// held keys waits the 400 ms and forces nothing), checks the focus again and
// sends `key` as one batch (Ctrl+V: four events; Ctrl+Shift+V: six; key-ups
// of its modifiers follow a refused batch). With `caret_steps`, waits until
// the target has fetched the clipboard's data (at most kPasteFetchWait),
// then moves the caret left by that many steps (a failure is logged).
// Success gives the target's application name (maybe absent).
// REQUIRES: `key` is not kNone.
std::variant<std::optional<std::string>, PasteFailure> send_paste_keystrokes(
    app::AppContext& ctx, const PasteWindow& target, PasteKey key = PasteKey::kCtrlV,
    std::uint64_t caret_steps = 0);

// Sends `steps` Left-arrow presses (down, up each) in one batch. False when
// `steps` exceeds kMaxCaretSteps (nothing sent), is 0, or fewer events were
// inserted than sent.
bool move_caret_left(platform::Keyboard& keyboard, std::uint64_t steps);

}  // namespace pelta::paste
