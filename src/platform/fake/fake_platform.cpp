// FakePlatform: construction and wiring of the fake ports.
#include "platform/fake/fake_platform.h"

namespace pelta::platform {

FakePlatform::FakePlatform() {
  clipboard.SetChangeObserver([this] { listener_host.NotifyClipboardChanged(); });
  clipboard.SetOwnerGoneObserver(
      [this](std::uint32_t lost) { listener_host.NotifyOwnerGone(lost); });
  desktop.AddWindowWithId(FakeListenerHost::kListenerWindow, [] {
    FakeWindowSpec spec;
    spec.pid = FakeDesktop::kOwnPid;
    spec.title = "Pelta clipboard monitor";
    spec.class_name = "PeltaClipboardMonitor";
    spec.visible = false;
    spec.tool_window = true;
    spec.rect = Rect{0, 0, 0, 0};
    return spec;
  }());
  // A shortcut's press costs the focused window its focus, as on X11.
  hotkeys.SetKeyGrabObserver([this] { shell.KeyGrabbed(); });
  desktop.AddMonitor(MonitorInfo{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 96});
}

std::unique_ptr<FakePlatform> CreateFakePlatform() { return std::make_unique<FakePlatform>(); }

}  // namespace pelta::platform
