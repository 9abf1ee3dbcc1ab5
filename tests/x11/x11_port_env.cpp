// The X11 backend's PortEnv: the shared contract tests against the real
// ports under Xvfb. Another application is tests/x11/clipboard_owner.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <thread>

#include "platform/linux/clipboard_formats.h"
#include "platform/system_clock.h"
#include "platform/x11/x11_clipboard.h"
#include "unit/platform/port_env.h"
#include "x11/x11_session.h"

namespace pelta::platform::testing {

namespace {

using pelta::testing::X11Rig;

class X11PortEnv final : public PortEnv {
 public:
  Clipboard& clipboard() override { return rig_.backend().clipboard(); }
  Clock& clock() override { return clock_; }
  ListenerHost& listener_host() override { return rig_.backend().listener_host(); }
  Desktop& desktop() override { return rig_.backend().desktop(); }
  Keyboard& keyboard() override { return rig_.backend().keyboard(); }

  // The formats become the owner's targets, converted as the backend
  // would convert them for its own writes.
  void OtherAppCopies(
      std::vector<std::pair<FormatId, std::vector<std::uint8_t>>> formats) override {
    Copy({}, formats);
  }
  void OtherAppHolds(std::chrono::milliseconds duration) override {
    Copy({"--hold"}, {{kFormatUnicodeText, {'h', 0, 0, 0}}});
    held_until_ = std::chrono::steady_clock::now() + duration;
  }
  void Wait(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
    if (held_until_ && std::chrono::steady_clock::now() >= *held_until_) {
      rig_.owner().signal(SIGUSR1);  // the busy owner answers from now on
      held_until_.reset();
    }
  }
  void SettleListener() override { rig_.parts().listener_host->WaitUntilIdle(); }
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

 private:
  void Copy(std::vector<std::string> args,
            const std::vector<std::pair<FormatId, std::vector<std::uint8_t>>>& formats) {
    auto& x11 = *rig_.parts().clipboard;
    for (const auto& [format, bytes] : formats) {
      for (const auto& form : write_forms(x11.format_name(format))) {
        args.push_back(rig_.FileArg(form.target, to_x(form.encoding, bytes)));
      }
    }
    if (!rig_.Copy(args)) ADD_FAILURE() << "the backend did not see the copy";
  }

  X11Rig rig_;
  SystemClock clock_;
  std::optional<std::chrono::steady_clock::time_point> held_until_;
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
