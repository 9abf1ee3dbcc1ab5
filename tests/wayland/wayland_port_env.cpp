// The Wayland backend's PortEnv: the shared contract tests against the
// real ports on a private headless sway. Another application is
// tests/wayland/clipboard_source.
#include <gtest/gtest.h>

#include "support/rig_port_env.h"
#include "wayland/wayland_session.h"

namespace pelta::platform::testing {

namespace {

using pelta::testing::WaylandRig;

class WaylandPortEnv final : public RigPortEnv<WaylandRig> {
 public:
  WaylandPortEnv() { EXPECT_TRUE(rig_.ok()) << rig_.error(); }

  // Wayland has no clipboard lock: the Windows "held open" is an owner
  // that does not answer, here for the password managers' hint the
  // session must read before it opens.
  void OtherAppHolds(std::chrono::milliseconds duration) override {
    Copy({"--hold", std::string(kPasswordHintTarget) + "::secret"},
         {{kFormatUnicodeText, {'h', 0, 0, 0}}}, duration);
  }
  // A compositor has no request that ends another client's connection.
  void KillListenerWindow(WindowId) override { ADD_FAILURE() << "not possible on Wayland"; }
  bool CanKillListenerWindow() const override { return false; }
};

}  // namespace

std::vector<PortEnvFactory> port_env_factories() {
  // sway starts with the first test, not when the tests are listed.
  return {{"Wayland", [] {
             EXPECT_TRUE(pelta::testing::sway_session().ok())
                 << pelta::testing::sway_session().error();
             return std::unique_ptr<PortEnv>(std::make_unique<WaylandPortEnv>());
           }}};
}

}  // namespace pelta::platform::testing
