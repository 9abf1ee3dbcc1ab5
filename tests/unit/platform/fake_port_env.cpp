// The fake backend's PortEnv: the contract tests run against the fakes on
// every test run.
#include "platform/fake/fake_platform.h"
#include "port_env.h"

namespace pelta::platform::testing {

namespace {

class FakePortEnv final : public PortEnv {
 public:
  Clipboard& clipboard() override { return fakes_->clipboard; }
  Clock& clock() override { return fakes_->clock; }
  ListenerHost& listener_host() override { return fakes_->listener_host; }
  Desktop& desktop() override { return fakes_->desktop; }
  Keyboard& keyboard() override { return fakes_->keyboard; }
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

 private:
  std::unique_ptr<FakePlatform> fakes_ = CreateFakePlatform();
};

}  // namespace

std::vector<PortEnvFactory> port_env_factories() {
  return {{"Fake", [] { return std::unique_ptr<PortEnv>(std::make_unique<FakePortEnv>()); }}};
}

}  // namespace pelta::platform::testing
