// AppContext: what every command handler, event handler and background
// thread is given: the shared state, the desktop's ports and the update
// state.
#pragma once

#include "platform/platform.h"
#include "state/app_state.h"

namespace pelta::updates {
class Updates;
}

namespace pelta::app {

struct AppContext {
  AppState& state;
  platform::Platform& platform;
  // The update state, registered before start-up; null when the program
  // runs without an updater (tests that drive the core by hand).
  updates::Updates* updates = nullptr;
};

}  // namespace pelta::app
