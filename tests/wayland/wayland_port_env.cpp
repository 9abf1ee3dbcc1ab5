// The Wayland backend's PortEnv: the shared contract tests against the
// real ports on a private headless sway (or on a private KWin, built with
// PELTA_TEST_ON_KWIN). Another application is
// tests/wayland/clipboard_source.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <thread>

#include "platform/linux/clipboard_formats.h"
#include "platform/system_clock.h"
#include "support/command_output.h"
#include "unit/platform/port_env.h"
#include "wayland/wayland_session.h"

namespace pelta::platform::testing {

namespace {

using pelta::testing::WaylandRig;

class WaylandPortEnv final : public PortEnv {
 public:
  WaylandPortEnv() { EXPECT_TRUE(rig_.ok()) << rig_.error(); }
  Clipboard& clipboard() override { return rig_.backend().clipboard(); }
  Clock& clock() override { return clock_; }
  ListenerHost& listener_host() override { return rig_.backend().listener_host(); }
  Desktop& desktop() override { return rig_.backend().desktop(); }
  Keyboard& keyboard() override { return rig_.backend().keyboard(); }

  // The formats become the source's MIME types, converted as the backend
  // would convert them for its own writes.
  void OtherAppCopies(
      std::vector<std::pair<FormatId, std::vector<std::uint8_t>>> formats) override {
    Copy({}, formats);
  }
  // Wayland has no clipboard lock: the Windows "held open" is an owner
  // that does not answer, here for the password managers' hint the
  // session must read before it opens.
  void OtherAppHolds(std::chrono::milliseconds duration) override {
    Copy({"--hold", std::string(kPasswordHintTarget) + "::secret"},
         {{kFormatUnicodeText, {'h', 0, 0, 0}}});
    held_until_ = std::chrono::steady_clock::now() + duration;
  }
  void Wait(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
    if (held_until_ && std::chrono::steady_clock::now() >= *held_until_) {
      rig_.source().signal(SIGUSR1);  // the busy owner answers from now on
      held_until_.reset();
      // It has once another application's read through the compositor
      // returns: a loaded machine may take a while to run it.
      pelta::testing::command_output("wl-paste -n -t " + std::string(kPasswordHintTarget));
    }
  }
  void SettleListener() override { rig_.parts().listener_host->WaitUntilIdle(); }
  // A compositor has no request that ends another client's connection.
  void KillListenerWindow(WindowId) override { ADD_FAILURE() << "not possible on Wayland"; }
  bool CanKillListenerWindow() const override { return false; }

 private:
  void Copy(std::vector<std::string> args,
            const std::vector<std::pair<FormatId, std::vector<std::uint8_t>>>& formats) {
    auto& clipboard = *rig_.parts().clipboard;
    for (const auto& [format, bytes] : formats) {
      for (const auto& form : write_forms(clipboard.format_name(format))) {
        args.push_back(rig_.FileArg(form.target, to_x(form.encoding, bytes)));
      }
    }
    if (!rig_.Copy(args)) ADD_FAILURE() << "the backend did not see the copy";
  }

  WaylandRig rig_;
  SystemClock clock_;
  std::optional<std::chrono::steady_clock::time_point> held_until_;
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
