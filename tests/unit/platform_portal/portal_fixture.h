// What the portal tests share: a private bus per test with the stand-in
// portal on it, and options pointing the clients there, with a data
// folder of the test's own, deadlines short enough for the "never
// answers" cases yet generous on a loaded machine, and a way to wait for
// what a client does on a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fake_desktop_portal.h"
#include "platform/portal/portal_ports.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace pelta::platform::portal::testing {

// How long a case that expects no answer lets the client wait.
inline constexpr std::chrono::milliseconds kNoAnswerDeadline{1500};
// A paste session's linger where a case waits for it to end, and one no
// case outlives (where batches must share a session however slow the
// machine is).
inline constexpr std::chrono::milliseconds kShortLinger{50};
inline constexpr std::chrono::milliseconds kLongLinger{120000};
// How long a case waits for what a client does on its own threads, or
// for what the portal's answer changes, and how often it looks: generous,
// as the machine running the tests may be heavily loaded.
inline constexpr std::chrono::seconds kChangeWait{30};
inline constexpr std::chrono::milliseconds kChangePollInterval{10};

// Polls `condition` until it holds or kChangeWait passed; whether it held.
inline bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kChangeWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kChangePollInterval);
  }
  return true;
}

class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start"; }

  // Starts the stand-in portal with `script`.
  FakeDesktopPortal& StartPortal(FakeDesktopPortal::Script script = {}) {
    portal_ = std::make_unique<FakeDesktopPortal>(bus_.address(), script);
    EXPECT_TRUE(portal_->ok()) << "the test portal did not get its name";
    return *portal_;
  }

  PortalOptions Options() const {
    PortalOptions options;
    options.state_dir = data_.path();
    options.bus_address = bus_.address();
    options.consent_deadline = kNoAnswerDeadline;
    options.session_linger = kShortLinger;
    return options;
  }

  // A paste keyboard whose sessions outlast the case, so every batch after
  // the first reuses its session (null when it could not connect).
  std::unique_ptr<PortalKeyboard> LingeringKeyboard() const {
    PortalOptions options = Options();
    options.session_linger = kLongLinger;
    auto keyboard = CreateRemoteDesktopKeyboard(options);
    EXPECT_TRUE(keyboard.ok()) << keyboard.message();
    return keyboard.ok() ? std::move(*keyboard) : nullptr;
  }

  // Waits until the portal's record satisfies `done`; false when it did
  // not within kChangeWait.
  bool WaitForRecord(const std::function<bool(const FakeDesktopPortal::Record&)>& done) {
    return WaitFor([&] { return done(portal_->record()); });
  }

  pelta::testing::PrivateBus bus_;
  pelta::testing::TempDir data_;
  std::unique_ptr<FakeDesktopPortal> portal_;
};

}  // namespace pelta::platform::portal::testing
