// The Wayland backend's PortEnv: the shared contract tests against the
// real ports on a private headless sway (or on a private KWin, built with
// PELTA_TEST_ON_KWIN). Another application is
// tests/wayland/clipboard_source.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/kde/kglobalaccel_hotkeys.h"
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
  // Another component of KWin's kglobalaccel holds the combination; sway
  // has no such thing (a bindsym replaces any binding of its keys).
  void OtherAppTakes(const Accelerator& accelerator) override {
    const auto code = platform::kde::qt_key_code(accelerator);
    ASSERT_TRUE(code.has_value());
    ASSERT_NE(rig_.ports().part<platform::kde::KGlobalAccelHotkeys>(), nullptr)
        << "only KWin's kglobalaccel refuses a shortcut";
    const std::string id = "array:string:other.app,act,Other,Act";
    for (const std::vector<std::string>& call :
         {std::vector<std::string>{"doRegister", id},
          std::vector<std::string>{"setShortcut", id, "array:int32:" + std::to_string(*code),
                                   "uint32:6"}}) {
      std::vector<std::string> argv = {"dbus-send",     "--session",
                                       "--print-reply", "--dest=org.kde.kglobalaccel",
                                       "/kglobalaccel", "org.kde.KGlobalAccel." + call[0]};
      argv.insert(argv.end(), call.begin() + 1, call.end());
      const pid_t pid = pelta::testing::XvfbSession::spawn(argv);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << call[0];
    }
  }
  // A GTK window (tests/e2e/paste_target) on the compositor, once the
  // toplevel list has it.
  WindowId OtherAppOpensWindow() override {
#ifdef PELTA_PASTE_TARGET
    std::set<WindowId> before;
    for (const WindowInfo& info : desktop().top_level_windows()) before.insert(info.window);
    ::setenv("GDK_BACKEND", "wayland", 1);
    const std::string typed =
        (rig_.dir().path() / ("typed" + std::to_string(windows_.size()))).string();
    pelta::testing::ChildProcess app({PELTA_PASTE_TARGET, typed});
    WindowId window = kNoWindow;
    const bool listed = pelta::testing::eventually([&] {
      for (const WindowInfo& info : desktop().top_level_windows()) {
        // (KWin numbers a repeated caption: "Pelta paste target <2>".)
        if (!before.contains(info.window) && info.title.starts_with("Pelta paste target")) {
          window = info.window;
          return true;
        }
      }
      return false;
    });
    if (!listed) {
      std::string seen;
      for (const WindowInfo& info : desktop().top_level_windows()) {
        seen += " \"" + info.title + "\"" + (before.contains(info.window) ? " (before)" : "");
      }
      ADD_FAILURE() << "the compositor never listed the window; it lists:" << seen;
      return kNoWindow;
    }
    windows_.emplace(window, std::move(app));
    return window;
#else
    ADD_FAILURE() << "built without the GTK test window (tests/e2e/paste_target)";
    return kNoWindow;
#endif
  }
  void OtherAppClosesWindow(WindowId window) override { windows_.erase(window); }
  // A change reaches the loop once its values are read.
  void SettleListener() override {
    EXPECT_TRUE(pelta::testing::eventually([&] {
      return !rig_.selection().arrivals_pending();
    })) << "a change was never handed to the listener";
    RigPortEnv::SettleListener();
  }

 private:
  std::map<WindowId, pelta::testing::ChildProcess> windows_;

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
