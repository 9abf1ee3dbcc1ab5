// Launch at sign-in: whether the program starts by itself when the user
// signs in, switched through the Autostart port, with the user-facing
// wording of a refusal.
//
// Threading: callable from any thread; no AppState lock may be held, since a
// packaged backend can block until the system answers.
#pragma once

#include "base/result.h"
#include "platform/autostart.h"

namespace pelta::app {

// Returns true iff launch at sign-in is on. Never fails: anything the port
// cannot tell counts as off.
bool launch_at_sign_in_enabled(platform::Autostart& autostart);

// Switches launch at sign-in on or off. Switching off when it is already off
// succeeds without touching the entry. Errors are one text for the settings
// view: for an ordinary install "couldn't enable launch at sign-in (…)" or
// "couldn't disable launch at sign-in (…)" around the port's reason; for a
// packaged install the port's reason unchanged (it words the system's
// refusal, such as the user or a policy having turned it off).
Status set_launch_at_sign_in(platform::Autostart& autostart, bool enabled);

}  // namespace pelta::app
