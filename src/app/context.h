// AppContext: what every command handler, event handler and background
// thread is given: the shared state and the desktop's ports.
#pragma once

#include "app/app_state.h"
#include "platform/platform.h"

namespace pelta::app {

struct AppContext {
  AppState& state;
  platform::Platform& platform;
};

}  // namespace pelta::app
