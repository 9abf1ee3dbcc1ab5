// The settings window, the theme, running apps and app info.
#include <gtest/gtest.h>

#include "app/app_info.h"
#include "app/running_apps.h"
#include "app/settings_window.h"
#include "app/theme.h"
#include "app_fixture.h"
#include "popup/popup.h"

namespace pelta::app {
namespace {

using WindowsTest = AppShellTest;

TEST_F(WindowsTest, SettingsWindowIsCreatedOnceAndBroughtForward) {
  // The popup is opened first to show that opening the settings hides it, with one "popup-hidden"
  // event.
  show_popup(ctx(), true);
  fake().shell.RunUiTasks();
  ASSERT_TRUE(open_settings(ctx()).ok());
  fake().shell.RunUiTasks();
  EXPECT_FALSE(fake().shell.window_visible(platform::kPopupLabel));
  EXPECT_EQ(fake().shell.event_count("popup-hidden"), 1);
  // This is a copy of the window's state at this moment, so it has to be fetched again after the
  // second opening.
  auto settings = fake().shell.window(platform::kSettingsLabel);
  EXPECT_TRUE(settings.visible);
  // "system" follows the desktop; the shell paints the dark background first.
  EXPECT_EQ(settings.theme, platform::Theme::kSystem);
  EXPECT_EQ(background_colour(db::Theme::kSystem), "#1a1a1a");
  EXPECT_EQ(background_colour(db::Theme::kLight), "#f6f4f0");

  open_settings_window(ctx());
  fake().shell.RunUiTasks();
  settings = fake().shell.window(platform::kSettingsLabel);
  // The counts go from 1 to 2 on the same window. A newly created one would have started counting
  // again.
  EXPECT_EQ(settings.show_count, 2);
  EXPECT_EQ(settings.focus_count, 2);

  // Closed by the user, then opened again: a new window.
  fake().shell.DestroyWindow(platform::kSettingsLabel);
  open_settings_window(ctx());
  fake().shell.RunUiTasks();
  EXPECT_TRUE(fake().shell.window_visible(platform::kSettingsLabel));
}

// The command answers ok even though no window was created, so a caller cannot learn of the
// failure from its result; the log holds the only trace.
TEST_F(WindowsTest, SettingsWindowFailureIsOnlyLogged) {
  fake().shell.FailCreateWindow(true);
  ASSERT_TRUE(open_settings(ctx()).ok());
  EXPECT_FALSE(fake().shell.window_exists(platform::kSettingsLabel));
  EXPECT_NE(log_text().find("settings window failed: "), std::string::npos);
}

TEST_F(WindowsTest, ThemeReachesEveryOpenWindow) {
  // Only the popup exists at this point, so applying a theme has to work without a settings
  // window. The second call then has to reach both.
  apply_theme(fake().shell, db::Theme::kDark);
  EXPECT_EQ(fake().shell.window(platform::kPopupLabel).theme, platform::Theme::kDark);
  ASSERT_TRUE(fake().shell.create_window(platform::kSettingsLabel));
  apply_theme(fake().shell, db::Theme::kLight);
  EXPECT_EQ(fake().shell.window(platform::kPopupLabel).theme, platform::Theme::kLight);
  EXPECT_EQ(fake().shell.window(platform::kPopupLabel).background, kLightBackgroundColour);
  EXPECT_EQ(fake().shell.window(platform::kSettingsLabel).theme, platform::Theme::kLight);
}

// One row is kept for each executable. Tool windows, hidden windows, windows without a title and
// processes with neither a path nor an application id are dropped.
TEST_F(WindowsTest, RunningAppsListEachApplicationOnce) {
  auto& desktop = fake().desktop;
  desktop.AddProcess(10, "/usr/bin/Notepad");
  desktop.AddProcess(11, "/usr/bin/Notepad");
  desktop.AddProcess(12, "/opt/Zed/zed");
  desktop.AddProcess(13, "/usr/bin/tool");
  desktop.AddProcess(14, "/usr/bin/hidden");
  desktop.AddProcess(15, "/usr/bin/untitled");
  desktop.AddProcess(16, std::nullopt);  // runs with higher privileges
  desktop.AddProcess(17, "/usr/bin/ÉDIT");
  desktop.AddProcess(18, "/usr/bin/notepad++");
  // Adds a window for a process registered above. Later windows lie on top of earlier ones, so the
  // order of the calls below decides which title wins.
  auto add = [&](platform::ProcessId pid, std::string title, bool visible = true,
                 bool tool = false) {
    platform::FakeWindowSpec spec;
    spec.pid = pid;
    spec.title = std::move(title);
    spec.visible = visible;
    spec.tool_window = tool;
    desktop.AddWindow(spec);
  };
  add(10, "older notes");  // lower in the z-order
  add(12, "main.rs");
  add(13, "palette", true, true);
  add(14, "invisible", false);
  add(15, "");
  add(16, "admin console");
  add(17, "Résumé");
  add(18, "plus plus");
  add(11, "newer notes");  // topmost
  // The application's own settings window is open as well, and it must not turn up in the expected
  // list.
  ASSERT_TRUE(fake().shell.create_window(platform::kSettingsLabel));
  fake().shell.show_window(platform::kSettingsLabel);

  auto apps = list_running_apps(ctx());
  ASSERT_TRUE(apps.ok());
  const std::vector<RunningAppRecord> expected = {
      {"notepad", "/usr/bin/Notepad", "newer notes"},
      {"notepad++", "/usr/bin/notepad++", "plus plus"},
      {"zed", "/opt/Zed/zed", "main.rs"},
      {"édit", "/usr/bin/ÉDIT", "Résumé"},
  };
  // Processes 10 and 11 share a path and become one row with the title of the topmost window.
  // Names are lower-cased, É included, while the path keeps its spelling. The rows are sorted by
  // name, with "édit" after "zed".
  EXPECT_EQ(*apps, expected);
  // The conversion to JSON fixes the field names and their order, as the whole dump is compared.
  nlohmann::json json = (*apps)[0];
  EXPECT_EQ(json.dump(),
            R"({"exeName":"notepad","path":"/usr/bin/Notepad","title":"newer notes"})");
}

TEST_F(WindowsTest, RunningAppsNameSandboxedAppsByTheirApplicationId) {
  auto& desktop = fake().desktop;
  // The path alone would give the name "keepassxc". The application id takes precedence for the
  // name, in lower case, while the readable path is still reported.
  desktop.AddAppWindow(20, "/app/bin/keepassxc", "Passwords");
  desktop.SetAppId(20, "org.keepassxc.KeePassXC");
  // Without a path the application id fills the path field too, in its original spelling. That id
  // is what keeps the row: process 16 in the test above has neither and is dropped.
  desktop.AddProcess(21, std::nullopt);  // its image path is out of reach
  desktop.SetAppId(21, "org.gnome.Calculator");
  platform::FakeWindowSpec calculator;
  calculator.pid = 21;
  calculator.title = "Calculator";
  desktop.AddWindow(calculator);

  auto apps = list_running_apps(ctx());
  ASSERT_TRUE(apps.ok());
  const std::vector<RunningAppRecord> expected = {
      {"org.gnome.calculator", "org.gnome.Calculator", "Calculator"},
      {"org.keepassxc.keepassxc", "/app/bin/keepassxc", "Passwords"},
  };
  // The calculator was added last but comes first, because the rows are sorted by name.
  EXPECT_EQ(*apps, expected);
}

TEST_F(WindowsTest, AppInfoReportsVersionFolderAndUpdates) {
  auto info = app_info(ctx());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->version, "1.0.2");
  EXPECT_EQ(info->data_dir, data_dir_.string());
  // Started without an updater: the settings window must not offer updates.
  EXPECT_FALSE(info->updates_supported);
  EXPECT_EQ(info->platform, "Linux");
  EXPECT_EQ(info->desktop, "X11");

  // The session as the backend found it.
  ctx().platform.session.desktop = "sway";
  ctx().platform.session.capabilities = {{"Capture", "yes"}, {"Hotkey", "set in sway"}};
  EXPECT_EQ(app_info(ctx())->desktop, "sway");
  EXPECT_EQ(app_info(ctx())->capabilities, ctx().platform.session.capabilities);

  // Being packaged must not turn updates on either; the answer is false before and after.
  fake().autostart.SetPackaged(true);
  EXPECT_FALSE(app_info(ctx())->updates_supported);
}

}  // namespace
}  // namespace pelta::app
