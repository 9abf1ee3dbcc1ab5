// The tray's XEmbed fallback on a real X display (Xvfb with openbox) and a
// private session bus: with no StatusNotifierWatcher the icon is a
// GtkStatusIcon, and it gives way to the StatusNotifierItem when a watcher
// appears and comes back when the watcher leaves.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/tray_icons.h"
#include "app/tray_menu.h"
#include "platform/gtk/gtk_tray.h"
#include "session_bus_fixture.h"

// GTK loads fontconfig, whose caches live until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace pelta::platform::gtk {
namespace {

using testing::RunUntil;
using testing::TestPanel;

TEST(GtkTrayXembedTest, FallsBackWithoutAWatcherAndSwitchesAsWatchersComeAndGo) {
  ASSERT_TRUE(testing::DesktopSession().ok()) << testing::DesktopSession().error();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
  TestPanel panel;
  auto tray = CreateGtkTray();
  ASSERT_TRUE(tray->create(app::recording_icon_png(), app::kTrayInitialTooltip,
                           app::tray_menu_items(), {}, {})
                  .ok());
  ASSERT_TRUE(RunUntil([&] { return GtkTrayModeForTesting(*tray) == GtkTrayMode::kXEmbed; }));
  // Changes reach the fallback icon too.
  EXPECT_TRUE(tray->set_icon(app::paused_icon_png()).ok());
  EXPECT_TRUE(tray->set_item_text(app::kTrayItemToggle, "Resume recording").ok());

  panel.StartWatcher();
  ASSERT_TRUE(
      RunUntil([&] { return GtkTrayModeForTesting(*tray) == GtkTrayMode::kStatusNotifier; }));
  EXPECT_EQ(panel.registrations().size(), 1u);

  panel.StopWatcher();
  ASSERT_TRUE(RunUntil([&] { return GtkTrayModeForTesting(*tray) == GtkTrayMode::kXEmbed; }));
  tray->remove();
  EXPECT_FALSE(tray->exists());
  EXPECT_TRUE(RunUntil([&] { return GtkTrayModeForTesting(*tray) == GtkTrayMode::kNone; }));
}

// On a desktop without a StatusNotifierWatcher and without an XEmbed tray
// (openbox has none) nothing shows the icon, and the port says so.
TEST(GtkTrayXembedTest, ReportsNoHostUntilAWatcherTakesTheIcon) {
  ASSERT_TRUE(testing::DesktopSession().ok()) << testing::DesktopSession().error();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
  TestPanel panel;
  auto tray = CreateGtkTray();
  EXPECT_FALSE(tray->hosted());
  ASSERT_TRUE(tray->create(app::recording_icon_png(), app::kTrayInitialTooltip,
                           app::tray_menu_items(), {}, {})
                  .ok());
  ASSERT_TRUE(RunUntil([&] { return GtkTrayModeForTesting(*tray) == GtkTrayMode::kXEmbed; }));
  EXPECT_FALSE(tray->hosted());

  panel.StartWatcher();
  ASSERT_TRUE(RunUntil([&] { return tray->hosted(); }));
  panel.StopWatcher();
  ASSERT_TRUE(RunUntil([&] { return !tray->hosted(); }));
  tray->remove();
}

}  // namespace
}  // namespace pelta::platform::gtk
