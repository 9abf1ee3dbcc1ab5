// The background portal (org.freedesktop.portal.Background): how a Flatpak
// sandboxed program asks the desktop to start it at sign-in.
#pragma once

#include <chrono>

#include "base/result.h"

namespace pelta::platform::portal {

// How long the user may take to answer the desktop's question.
inline constexpr std::chrono::seconds kPortalAnswerWait{120};

// Asks the desktop to start the program with "--autostart" at sign-in
// (`enable`) or no longer. Blocks the calling thread until the desktop
// answers; never call it on the UI thread. The error text is the
// user-facing reason for a refusal, or the failure of the request itself.
Status RequestBackgroundAutostart(bool enable);

}  // namespace pelta::platform::portal
