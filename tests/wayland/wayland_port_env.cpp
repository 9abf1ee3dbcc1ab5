// The Wayland backend's PortEnv: the shared contract tests against the
// real ports on a private headless sway (or on a private KWin, built with
// PELTA_TEST_ON_KWIN). Another application is
// tests/wayland/clipboard_source.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "support/command_output.h"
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
  // A change reaches the loop once its values are read.
  void SettleListener() override {
    EXPECT_TRUE(pelta::testing::eventually([&] {
      return !rig_.selection().arrivals_pending();
    })) << "a change was never handed to the listener";
    RigPortEnv::SettleListener();
  }

 protected:
  // The owner answers once another application's read through the
  // compositor returns: a loaded machine may take a while to run it.
  void OwnerAnswers() override {
    pelta::testing::command_output("wl-paste -n -t " + std::string(kPasswordHintTarget));
  }
};

}  // namespace

std::vector<PortEnvFactory> port_env_factories() {
  using pelta::testing::test_compositor;
  // The compositor starts with the first test, not when the tests are listed.
  return {{pelta::testing::kCompositorName, []() -> std::unique_ptr<PortEnv> {
             if (pelta::testing::kCompositorOptional && !test_compositor().ok()) {
               std::cerr << "skipped: " << test_compositor().error() << "\n";
               return nullptr;
             }
             EXPECT_TRUE(test_compositor().ok()) << test_compositor().error();
             return std::make_unique<WaylandPortEnv>();
           }}};
}

}  // namespace pelta::platform::testing
