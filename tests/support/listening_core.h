// ListeningCoreTest: a test fixture with a FakeCore whose clipboard listener
// thread runs ("clipboard-monitor" on the fake listener host), and one
// editor window in front to copy from. Used by the whole-flow tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "capture/listener.h"
#include "platform/fake/fake_platform.h"
#include "support/fake_core.h"

namespace pelta::testing {

class ListeningCoreTest : public ::testing::Test {
 public:
  // Starts the listener, records its window as the monitor window and waits
  // until its loop runs. `on_owner_gone` handles the owner-gone notices.
  void Start(capture::OwnerGoneHandler on_owner_gone = {}) {
    auto started = capture::start_clipboard_listener(core_.ctx(), std::move(on_owner_gone));
    ASSERT_TRUE(started.ok()) << started.message();
    listener_ = std::move(started).value();
    core_.state().monitor_hwnd = listener_->window();
    fakes().listener_host.WaitUntilRunning();
  }
  // The listener stops before the core it reads goes away.
  void TearDown() override { listener_.reset(); }

  platform::FakePlatform& fakes() { return core_.fakes(); }
  // Waits until the listener has handled everything posted to it so far.
  void Settle() { fakes().listener_host.WaitUntilIdle(); }

  FakeCore core_;
  platform::WindowId editor_ = core_.OpenApp(100, "/usr/bin/gedit", "notes.txt");
  std::unique_ptr<capture::ClipboardListener> listener_;
};

}  // namespace pelta::testing
