// The fake backend's PortEnv: the contract tests run against the fakes on
// every test run.
#include "platform/fake/fake_platform.h"
#include "port_env.h"
#include "support/test_ui_thread.h"

namespace pelta::platform::testing {

namespace {

// Turns what other applications, the user and the machine do into calls on one set of fakes, the
// same set the ports under test come from. Wait moves the fake clock, so a delay a case asks for
// costs no real time.
class FakePortEnv final : public PortEnv {
 public:
  Clipboard& clipboard() override { return fakes_->clipboard; }
  Clock& clock() override { return fakes_->clock; }
  ListenerHost& listener_host() override { return fakes_->listener_host; }
  Desktop& desktop() override { return fakes_->desktop; }
  Keyboard& keyboard() override { return fakes_->keyboard; }
  Hotkeys& hotkeys() override { return fakes_->hotkeys; }
  std::thread::id ui_thread() const override { return ui_.id(); }
  void OtherAppCopies(
      std::vector<std::pair<FormatId, std::vector<std::uint8_t>>> formats) override {
    fakes_->clipboard.SetContents(0x1234, std::move(formats));
  }
  void OtherAppHolds(std::chrono::milliseconds duration) override {
    fakes_->clipboard.HoldOpenByOtherApp(duration);
  }
  void Wait(std::chrono::milliseconds duration) override { fakes_->clock.Advance(duration); }
  void SettleListener() override { fakes_->listener_host.WaitUntilIdle(); }
  void KillListenerWindow(WindowId) override { fakes_->listener_host.LoseWindow(); }
  void MachineResumes() override { fakes_->listener_host.SimulatePowerResume(); }
  // The desktop hands the press and the release to the UI thread.
  void UserPresses(const Accelerator& accelerator) override {
    // Press and release go in one task, so no other task runs between them. The accelerator is
    // copied because the caller's reference may be gone when the task runs.
    ui_.Post([this, accelerator] {
      fakes_->hotkeys.Press(accelerator, HotkeyState::kPressed);
      fakes_->hotkeys.Press(accelerator, HotkeyState::kReleased);
    });
  }
  void OtherAppTakes(const Accelerator& accelerator) override {
    fakes_->hotkeys.TakenByOtherApp(accelerator);
  }
  WindowId OtherAppOpensWindow() override {
    // Each window comes from a process of its own: 7001 for the first, 7002 for the next.
    ++other_pid_;
    return fakes_->desktop.AddAppWindow(other_pid_, "/usr/bin/other", "Other");
  }
  void OtherAppClosesWindow(WindowId window) override { fakes_->desktop.CloseWindow(window); }

 private:
  std::unique_ptr<FakePlatform> fakes_ = CreateFakePlatform();
  ProcessId other_pid_ = 7000;
  // Last: it goes first, before the fakes its tasks use.
  pelta::testing::TestUiThread ui_;
};

}  // namespace

// Each call of the factory builds a new environment with its own fakes, so one case's clipboard or
// clock does not carry over to the next. "Fake" becomes part of the test names, where GoogleTest
// takes only letters, digits and underscores.
std::vector<PortEnvFactory> port_env_factories() {
  return {{"Fake", [] { return std::unique_ptr<PortEnv>(std::make_unique<FakePortEnv>()); }}};
}

}  // namespace pelta::platform::testing
