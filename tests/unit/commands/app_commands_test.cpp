// "app_info": the record the front end words its texts by, in full.
#include <gtest/gtest.h>

#include "base/version.h"
#include "support/running_app.h"

namespace pelta {
namespace {

class AppCommandsTest : public testing::RunningAppFixture {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(AppCommandsTest, AppInfoAnswersEveryFieldOfTheRecord) {
  auto info = Call("app_info");

  ASSERT_TRUE(info.ok()) << info.message();
  EXPECT_EQ((*info)["version"], kVersion);
  EXPECT_EQ((*info)["updatesSupported"], true);
  // The front end names the desktop by this field; without it Linux got
  // Windows texts ("this PC", "Starts with Windows").
  EXPECT_EQ((*info)["platform"], kPlatformName);
  EXPECT_EQ((*info)["platform"], "Linux");
  EXPECT_TRUE((*info)["dataDir"].is_string());
  // The session and what works in it, for the settings window's line.
  EXPECT_EQ((*info)["desktop"], "X11");
  EXPECT_TRUE((*info)["capabilities"].is_array());
}

}  // namespace
}  // namespace pelta
