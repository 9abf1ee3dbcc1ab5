// The settings window's GNOME shortcut buttons through the core: before
// the user adds it the hotkey reports how to add it; adding writes the
// hotkey setting's trigger and the error clears; removing brings it back;
// the "This desktop" hotkey line follows both at once.
// GNOME's real shortcut port over a private key file, the rest fake.
#include <gtest/gtest.h>

#include "app/app_info.h"
#include "app/desktop_shortcut_commands.h"
#include "app/hotkey.h"
#include "platform/gnome/custom_shortcut.h"
#include "platform/gnome/gnome_hotkeys.h"
#include "state/events.h"
#include "support/fake_core.h"

namespace pelta::platform::gnome {
namespace {

class ShortcutCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shortcut_.state().available) {
      GTEST_SKIP() << "the media-keys schema is not installed (gnome-settings-daemon-common)";
    }
  }
  std::optional<std::string> HotkeyError() { return core_.state().hotkey_error.get(); }
  std::string HotkeyLine() {
    auto info = app::app_info(ctx_);
    for (const Capability& c : info->capabilities) {
      if (c.label == "Hotkey") return c.value;
    }
    return "(none)";
  }

  testing::FakeCore core_;
  FakePlatform& fakes_ = core_.fakes();
  GnomeCustomShortcut shortcut_{{.schema_dir = "",
                                 .keyfile = (core_.dir() / "keyfile").string(),
                                 .program = "/usr/bin/pelta"}};
  GnomeHotkeys hotkeys_{shortcut_};
  Platform platform_{fakes_.clock,    fakes_.clipboard, fakes_.listener_host, fakes_.desktop,
                     fakes_.keyboard, hotkeys_,         fakes_.tray,          fakes_.autostart,
                     fakes_.shell,    fakes_.http,      {.desktop = "GNOME"}, &shortcut_};
  app::AppContext ctx_{core_.state(), platform_};
};

TEST_F(ShortcutCommandsTest, AddingClearsTheHotkeyErrorAndRemovingBringsItBack) {
  // As the backend found it at start.
  platform_.session.capabilities = {{"Hotkey", "add the GNOME shortcut in settings"}};
  app::register_startup_hotkey(ctx_);
  ASSERT_TRUE(HotkeyError().has_value());
  EXPECT_EQ(HotkeyLine(), "add the GNOME shortcut in settings");
  EXPECT_NE(HotkeyError()->find(kAddShortcutReason), std::string::npos) << *HotkeyError();
  EXPECT_FALSE(app::desktop_shortcut_json(ctx_)["installed"].get<bool>());

  fakes_.shell.ClearEvents();
  auto added = app::add_desktop_shortcut(ctx_);
  ASSERT_TRUE(added.ok()) << added.message();
  EXPECT_TRUE((*added)["installed"].get<bool>());
  EXPECT_EQ((*added)["binding"], "<Control><Alt>v") << "the hotkey setting's trigger";
  EXPECT_FALSE(HotkeyError().has_value());
  EXPECT_EQ(fakes_.shell.event_count(app::kStatusChanged), 1);
  EXPECT_EQ(HotkeyLine(), "GNOME shortcut <Control><Alt>v");

  auto removed = app::remove_desktop_shortcut(ctx_);
  ASSERT_TRUE(removed.ok()) << removed.message();
  EXPECT_FALSE((*removed)["installed"].get<bool>());
  EXPECT_TRUE(HotkeyError().has_value());
  EXPECT_EQ(fakes_.shell.event_count(app::kStatusChanged), 2);
  EXPECT_EQ(HotkeyLine(), "add the GNOME shortcut in settings");
}

TEST(ShortcutCommandsElsewhereTest, WithoutADesktopShortcutThereIsNothingToShowOrAdd) {
  testing::FakeCore core;
  EXPECT_TRUE(app::desktop_shortcut_json(core.ctx()).is_null());
  const auto added = app::add_desktop_shortcut(core.ctx());
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.message(), "This desktop has no shortcut settings Pelta can use.");
  EXPECT_FALSE(app::remove_desktop_shortcut(core.ctx()).ok());
}

}  // namespace
}  // namespace pelta::platform::gnome
