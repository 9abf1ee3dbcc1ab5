// The X11 backend's PortEnv: the shared contract tests against the real
// ports under Xvfb. Another application is tests/x11/clipboard_owner.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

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
  // A second program's hotkeys grab it.
  void OtherAppTakes(const Accelerator& accelerator) override {
    auto other = pelta::testing::AssembleX11(pelta::testing::x_session().display());
    ASSERT_TRUE(other.ok()) << other.message();
    other_ = std::move(*other);
    ASSERT_TRUE(other_->hotkeys().register_hotkey(accelerator).ok());
  }
  // A mapped window of another client, once the window manager lists it.
  WindowId OtherAppOpensWindow() override {
    if (!windows_) windows_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(windows_) != 0) {
      ADD_FAILURE() << "no X connection for the other application's windows";
      return kNoWindow;
    }
    const xcb_window_t window = xcb_generate_id(windows_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(windows_)).data;
    xcb_create_window(windows_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(windows_, window);
    xcb_flush(windows_);
    const auto deadline = std::chrono::steady_clock::now() + pelta::testing::kX11Timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const WindowInfo& info : desktop().top_level_windows()) {
        if (info.window == window) return window;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Seen on a loaded machine (as in X11DesktopTest): openbox left a new
    // window unmanaged, so there is nothing of Pelta's to check.
    GTEST_MESSAGE_("the window manager did not list the new window within the deadline",
                   ::testing::TestPartResult::kSkip);
    return kNoWindow;
  }
  void OtherAppClosesWindow(WindowId window) override {
    xcb_destroy_window(windows_, static_cast<xcb_window_t>(window));
    std::free(xcb_get_input_focus_reply(windows_, xcb_get_input_focus(windows_), nullptr));
  }
  ~X11PortEnv() override {
    if (windows_) xcb_disconnect(windows_);
  }

 private:
  std::unique_ptr<platform::session::SessionPorts> other_;
  xcb_connection_t* windows_ = nullptr;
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
