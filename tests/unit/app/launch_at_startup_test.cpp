// Switching launch at sign-in and the wording of refusals.
#include "app/launch_at_startup.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_autostart.h"

namespace pelta::app {
namespace {

using platform::FakeAutostart;

// Checks set_launch_at_sign_in against a fake autostart entry, first by counting the calls that
// reach it and then by the wording and effect of refusals. Turning on is passed through each time,
// so two requests give two enable calls, while turning off acts only if the entry is on.
TEST(LaunchAtSignIn, TurningOnTwiceRewritesAndTurningOffWhenOffTouchesNothing) {
  FakeAutostart autostart;
  ASSERT_TRUE(set_launch_at_sign_in(autostart, false).ok());
  EXPECT_EQ(autostart.disable_calls(), 0);

  ASSERT_TRUE(set_launch_at_sign_in(autostart, true).ok());
  ASSERT_TRUE(set_launch_at_sign_in(autostart, true).ok());
  EXPECT_EQ(autostart.enable_calls(), 2);
  EXPECT_TRUE(launch_at_sign_in_enabled(autostart));

  ASSERT_TRUE(set_launch_at_sign_in(autostart, false).ok());
  EXPECT_EQ(autostart.disable_calls(), 1);
  EXPECT_FALSE(launch_at_sign_in_enabled(autostart));
}

// One refused request: the kind of install, the state before, the state asked for and the exact
// answer expected.
struct Refusal {
  const char* what;
  bool packaged;
  bool enabled_before;
  bool enable;
  std::string message;
};

// An ordinary install wraps the system's reason in a sentence naming the action; a packaged one
// passes its refusal on unchanged.
TEST(LaunchAtSignIn, RefusalsAreWordedForTheSettingsView) {
  const std::string kReason = "Permission denied";
  const std::string kPolicy = "Your organization's policy doesn't allow Pelta to start at sign-in.";
  const Refusal cases[] = {
      {"ordinary install, on", false, false, true,
       "couldn't enable launch at sign-in (Permission denied)"},
      {"ordinary install, off", false, true, false,
       "couldn't disable launch at sign-in (Permission denied)"},
      {"packaged install, on", true, false, true, kPolicy},
      {"packaged install, off", true, true, false, kPolicy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAutostart autostart;
    autostart.SetPackaged(c.packaged);
    // Each case starts in the opposite state, because turning off what is already off would
    // succeed without asking.
    autostart.SetEnabled(c.enabled_before);
    autostart.Refuse(c.packaged ? kPolicy : kReason);
    auto done = set_launch_at_sign_in(autostart, c.enable);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.message(), c.message);
    EXPECT_EQ(launch_at_sign_in_enabled(autostart), c.enabled_before);
  }
}

}  // namespace
}  // namespace pelta::app
