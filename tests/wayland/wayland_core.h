// WaylandCore: the core's capture path on the real Wayland ports of a
// private headless sway, where window classes are application ids. Used
// by the capture bench.
#pragma once

#include "support/desktop_core.h"
#include "wayland/wayland_session.h"

namespace pelta::testing {

class WaylandCore : public DesktopCore<WaylandRig> {
 public:
  WaylandCore() : DesktopCore({.window_class_is_app_id = true}) {}
};

}  // namespace pelta::testing
