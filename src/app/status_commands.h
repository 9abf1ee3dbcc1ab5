// The recording switch, the privacy-consent gate and the status commands
// ("get_status", "set_recording", "give_consent", "dismiss_notice").
//
// Threading: every function may be called from any thread. None holds an
// AppState lock while it emits an event or calls into the tray.
#pragma once

#include "base/result.h"
#include "state/context.h"
#include "state/status.h"

namespace pelta::app {

inline constexpr const char* kConsentRequiredMessage =
    "Review the privacy notice and turn on recording in Settings first.";

// The recording switch used by "set_recording", "give_consent" and the tray.
// Refuses to switch on before consent (kConsentRequiredMessage). Switching
// on first marks the clipboard's current content as seen, so it is not
// recorded. Saves, emits "settings-changed" then "status-changed",
// refreshes the tray and answers with the new status.
Result<StatusRecord> set_recording_mode(AppContext& ctx, bool enabled);

// Command "get_status".
Result<StatusRecord> get_status(AppContext& ctx);
// Command "set_recording" (argument "enabled").
Result<StatusRecord> set_recording(AppContext& ctx, bool enabled);
// Command "give_consent": turns launch at sign-in on (a refusal is only
// logged), stores the consent, then switches recording on.
Result<StatusRecord> give_consent(AppContext& ctx);
// Command "dismiss_notice": clears the notice and emits the status, even
// when no notice was pending.
Status dismiss_notice(AppContext& ctx);

}  // namespace pelta::app
