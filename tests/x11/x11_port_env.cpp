// The X11 backend's PortEnv: the shared contract tests against the real
// ports under Xvfb. Another application is tests/x11/clipboard_owner.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/x11/x11_clipboard.h"
#include "support/rig_port_env.h"
#include "x11/x11_session.h"

namespace pelta::platform::testing {

namespace {

using pelta::testing::X11Rig;

class X11PortEnv final : public RigPortEnv<X11Rig> {
 public:
  void OtherAppHolds(std::chrono::milliseconds duration) override {
    Copy({"--hold"}, {{kFormatUnicodeText, {'h', 0, 0, 0}}}, duration);
  }
  // As xkill does: XKillClient from a connection of its own.
  void KillListenerWindow(WindowId window) override {
    xcb_connection_t* killer = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(killer) == 0) {
      xcb_kill_client(killer, static_cast<std::uint32_t>(window));
      std::free(xcb_get_input_focus_reply(killer, xcb_get_input_focus(killer), nullptr));
    } else {
      ADD_FAILURE() << "no X connection to kill the listener's with";
    }
    xcb_disconnect(killer);
  }
};

}  // namespace

std::vector<PortEnvFactory> port_env_factories() {
  // The X session starts with the first test, not when the tests are listed.
  return {{"X11", [] {
             EXPECT_TRUE(pelta::testing::x_session().ok()) << pelta::testing::x_session().error();
             return std::unique_ptr<PortEnv>(std::make_unique<X11PortEnv>());
           }}};
}

}  // namespace pelta::platform::testing
