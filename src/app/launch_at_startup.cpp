// Switching launch at sign-in through the Autostart port.
#include "app/launch_at_startup.h"

#include <string>

namespace pelta::app {

bool launch_at_sign_in_enabled(platform::Autostart& autostart) { return autostart.is_enabled(); }

Status set_launch_at_sign_in(platform::Autostart& autostart, bool enabled) {
  const bool packaged = autostart.is_packaged();
  if (enabled) {
    // Turning it on again rewrites the entry, so it names the current path.
    auto done = autostart.enable();
    if (done.ok() || packaged) return done;
    return MakeError("couldn't enable launch at sign-in (" + done.message() + ")");
  }
  if (!packaged && !launch_at_sign_in_enabled(autostart)) return {};
  auto done = autostart.disable();
  if (done.ok() || packaged) return done;
  return MakeError("couldn't disable launch at sign-in (" + done.message() + ")");
}

}  // namespace pelta::app
