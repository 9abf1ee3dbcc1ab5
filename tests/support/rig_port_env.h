// RigPortEnv: the PortEnv of a real desktop backend brought up by `Rig`
// (X11Rig, WaylandRig): its ports, a real clock, a stand-in UI thread for
// its hotkey presses, the user typing on its keyboard port, and another
// application in the rig's helper program, which offers the formats
// converted as the backend would convert them for its own writes; logind
// on a stand-in system bus. A backend's env adds how another application
// holds the clipboard, kills the listener, takes a shortcut and opens
// windows.
#pragma once

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/clipboard_formats.h"
#include "platform/system_clock.h"
#include "support/test_system_bus.h"
#include "support/test_ui_thread.h"
#include "unit/platform/port_env.h"

namespace pelta::platform::testing {

template <typename Rig>
class RigPortEnv : public PortEnv {
 public:
  RigPortEnv() { EXPECT_TRUE(system_bus_ok_) << "no test system bus"; }

  Clipboard& clipboard() override { return rig_.ports().clipboard(); }
  Clock& clock() override { return clock_; }
  ListenerHost& listener_host() override { return rig_.ports().listener_host(); }
  Desktop& desktop() override { return rig_.ports().desktop(); }
  Keyboard& keyboard() override { return rig_.ports().keyboard(); }
  Hotkeys& hotkeys() override { return rig_.ports().hotkeys(); }
  std::thread::id ui_thread() const override { return ui_.id(); }

  void OtherAppCopies(
      std::vector<std::pair<FormatId, std::vector<std::uint8_t>>> formats) override {
    Copy({}, formats);
  }
  void Wait(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
    if (held_until_ && std::chrono::steady_clock::now() >= *held_until_) {
      rig_.owner().signal(SIGUSR1);  // the busy owner answers from now on
      held_until_.reset();
      OwnerAnswers();
    }
  }
  void SettleListener() override { rig_.listener_part().WaitUntilIdle(); }
  // The modifiers and the key go down in order and come up in reverse.
  void UserPresses(const Accelerator& accelerator) override {
    std::vector<KeyEvent> keys;
    const std::pair<std::uint32_t, VirtualKey> modifiers[] = {{kModControl, kVkLControl},
                                                              {kModAlt, kVkLMenu},
                                                              {kModShift, kVkLShift},
                                                              {kModSuper, kVkLWin}};
    for (const auto& [bit, key] : modifiers) {
      if (accelerator.modifiers & bit) keys.push_back({key, false});
    }
    keys.push_back({accelerator.key, false});
    const std::size_t downs = keys.size();
    for (std::size_t i = downs; i-- > 0;) keys.push_back({keys[i].key, true});
    if (keyboard().send_batch(keys) != keys.size()) ADD_FAILURE() << "the keys were not typed";
  }
  void MachineResumes() override {
    if (!pelta::testing::TestSystemBus::Get().AnnounceResume()) ADD_FAILURE() << "no resume sent";
  }

 protected:
  // Waits, where the backend needs it, until the owner that held the
  // clipboard answers again after its signal.
  virtual void OwnerAnswers() {}
  // The helper offers `formats` (with `args` before them) and holds on
  // to them, not answering, for `hold` when it is set (with "--hold").
  void Copy(std::vector<std::string> args,
            const std::vector<std::pair<FormatId, std::vector<std::uint8_t>>>& formats,
            std::optional<std::chrono::milliseconds> hold = std::nullopt) {
    auto& clipboard = rig_.clipboard_part();
    for (const auto& [format, bytes] : formats) {
      for (const auto& form : write_forms(clipboard.format_name(format))) {
        args.push_back(rig_.FileArg(form.target, to_x(form.encoding, bytes)));
      }
    }
    if (!rig_.Copy(args)) ADD_FAILURE() << "the backend did not see the copy";
    if (hold) held_until_ = std::chrono::steady_clock::now() + *hold;
  }

  // First: the resume watch connects to the stand-in system bus.
  const bool system_bus_ok_ = pelta::testing::TestSystemBus::Get().ok();
  // Before the rig, which posts to it, and gone after it.
  pelta::testing::TestUiThread ui_;
  Rig rig_{ui_.Poster()};

 private:
  SystemClock clock_;
  std::optional<std::chrono::steady_clock::time_point> held_until_;
};

}  // namespace pelta::platform::testing
