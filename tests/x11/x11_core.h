// X11Core: the core's capture path on the real X11 ports under Xvfb. Used
// by the X11 capture tests and the capture bench.
#pragma once

#include "support/desktop_core.h"
#include "x11/x11_session.h"

namespace pelta::testing {

using X11Core = DesktopCore<X11Rig>;

}  // namespace pelta::testing
