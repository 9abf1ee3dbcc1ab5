// GNOME's custom keyboard shortcut written to and removed from a private
// key file (GSettings' keyfile backend) with the installed media-keys
// schema: only our entry changes, the user's others stay; the command
// keeps the program's path one word; a missing schema is said plainly.
#include "platform/gnome/custom_shortcut.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/gnome/gnome_hotkeys.h"
#include "support/temp_dir.h"

namespace pelta::platform::gnome {
namespace {

constexpr Accelerator kCtrlAltV{kModControl | kModAlt, 'V'};

// The raw string starts right at the bracket, with no leading newline, because one test compares
// the stored file with this text byte for byte.
constexpr const char* kUsersShortcut = R"([org/gnome/settings-daemon/plugins/media-keys]
custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']

[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]
name='Terminal'
command='xterm'
binding='<Super>t'
)";

// Returns an empty string when the file can't be opened, so a missing key file reads like an empty
// one.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CustomShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Probes with a temporary object, because the schema comes from the machine running the tests.
    // A skip raised in SetUp() also keeps the test body from running.
    if (!GnomeCustomShortcut(options_).state().available) {
      GTEST_SKIP() << "the media-keys schema is not installed (gnome-settings-daemon-common)";
    }
    // The unnamed stream is closed at the end of this statement, so the text is on disk before a
    // test reads it.
    std::ofstream(keyfile_) << kUsersShortcut;
  }
  std::string Stored() { return read_text(keyfile_); }

  testing::TempDir dir_;
  // Members are initialised in declaration order, and each one here uses the one before it:
  // directory, key file path, options, shortcut. Reordering them would hand an unbuilt value to
  // the next.
  std::filesystem::path keyfile_ = dir_.path() / "keyfile";
  CustomShortcutOptions options_{
      .schema_dir = "", .keyfile = keyfile_.string(), .program = "/usr/bin/pelta"};
  GnomeCustomShortcut shortcut_{options_};
};

TEST_F(CustomShortcutTest, AddedOnceAndRemovedAgainLeavingTheUsersOwn) {
  EXPECT_FALSE(shortcut_.state().installed) << "nothing is written before the user asks";

  ASSERT_TRUE(shortcut_.add(kCtrlAltV).ok());
  // The second add must succeed without listing our path again.
  ASSERT_TRUE(shortcut_.add(kCtrlAltV).ok());
  // A fresh reader sees what the first one wrote.
  const CustomShortcutState added = GnomeCustomShortcut(options_).state();
  EXPECT_TRUE(added.installed);
  EXPECT_EQ(added.binding, "<Control><Alt>v");
  const std::string stored = Stored();
  // The searched text runs from the end of the user's path to the closing bracket, so it matches
  // only if our path follows directly and is the last in the list. A duplicate would put a comma
  // where the bracket is expected.
  EXPECT_NE(stored.find("custom0/', '" + std::string(kCustomKeybindingPath) + "']"),
            std::string::npos)
      << "ours is listed once, after the user's:\n"
      << stored;
  // The inner single quotes are the shell quoting of the program path. Because the value contains
  // them, the key file writes the whole string in double quotes.
  EXPECT_NE(stored.find(R"(command="'/usr/bin/pelta' --show-popup")"), std::string::npos) << stored;

  // Function keys count up from 0x70 for F1, so 0x74 is F5.
  ASSERT_TRUE(shortcut_.rebind({kModSuper | kModShift, 0x74}).ok());
  EXPECT_EQ(shortcut_.state().binding, "<Super><Shift>F5");

  ASSERT_TRUE(shortcut_.remove().ok());
  EXPECT_FALSE(GnomeCustomShortcut(options_).state().installed);
  const std::string left = Stored();
  EXPECT_NE(left.find("custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/"
                      "custom-keybindings/custom0/']"),
            std::string::npos)
      << left;
  // Removal has to take out both our list item and our group, while the user's list item and group
  // stay as they were.
  EXPECT_NE(left.find("name='Terminal'"), std::string::npos) << left;
  EXPECT_EQ(left.find("--show-popup"), std::string::npos) << "nothing of ours is left:\n" << left;
  EXPECT_EQ(left.find("name='Pelta"), std::string::npos) << left;
  EXPECT_TRUE(shortcut_.remove().ok()) << "removing again has nothing to do";
}

// Registration depends on the stored shortcut: without one it fails with the reason to show and
// leaves the file alone, and with one it rewrites the binding, here from Ctrl+Alt+V to
// Ctrl+Shift+X.
TEST_F(CustomShortcutTest, TheHotkeyWorksOnlyOnceTheUserAddedTheShortcut) {
  GnomeHotkeys hotkeys(shortcut_);
  const Status before = hotkeys.register_hotkey(kCtrlAltV);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.message(), kAddShortcutReason);
  EXPECT_EQ(Stored(), kUsersShortcut) << "registering writes nothing";

  ASSERT_TRUE(shortcut_.add(kCtrlAltV).ok());
  EXPECT_TRUE(hotkeys.register_hotkey({kModControl | kModShift, 'X'}).ok());
  EXPECT_EQ(shortcut_.state().binding, "<Control><Shift>x") << "a new hotkey moves it along";
  hotkeys.unregister_all();
  EXPECT_TRUE(shortcut_.state().installed) << "only the user's button removes it";
}

TEST(CustomShortcutMissingTest, AMissingSchemaIsSaidAndNothingIsWritten) {
  testing::TempDir dir;
  // The empty temporary directory holds no compiled schemas, so the lookup fails even on a machine
  // where GNOME's schema is installed.
  const CustomShortcutOptions options{.schema_dir = dir.path().string(),
                                      .keyfile = (dir.path() / "keyfile").string()};
  GnomeCustomShortcut shortcut(options);
  const CustomShortcutState state = shortcut.state();
  EXPECT_FALSE(state.available);
  EXPECT_EQ(state.reason,
            "GNOME's keyboard shortcut settings (org.gnome.settings-daemon.plugins.media-keys) are "
            "not installed");
  const Status added = shortcut.add(kCtrlAltV);
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.message(), state.reason);
  // Without the schema a removal is an error, unlike a removal with the schema present and nothing
  // installed, which succeeds.
  EXPECT_FALSE(shortcut.remove().ok());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "keyfile"));
}

TEST(CustomShortcutCommandTest, TheProgramPathStaysOneWord) {
  for (const std::string path :
       {"/usr/bin/pelta", "/opt/My Apps/pelta", "/tmp/it's; rm -rf ~/pelta", "/tmp/$(id)`x`"}) {
    SCOPED_TRACE(path);
    const std::string line = show_popup_command_line(path);
    gchar** argv = nullptr;
    // Splits the line by shell quoting rules but runs and expands nothing, so a path with spaces,
    // quotes, a semicolon or a command substitution must come back as exactly the same single
    // word.
    ASSERT_TRUE(g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr));
    ASSERT_EQ(g_strv_length(argv), 2u);
    EXPECT_EQ(std::string(argv[0]), path);
    EXPECT_EQ(std::string(argv[1]), "--show-popup");
    g_strfreev(argv);
  }
}

TEST(GnomeAcceleratorTest, WritesGtkSyntax) {
  struct Case {
    Accelerator accelerator;
    std::optional<std::string> text;
  };
  // Letters are written in lower case, and named keys take their GTK names: 0x20 is space, 0x70 is
  // F1, and 0x22, Page Down, is Next. A key with no fixed name gives no text at all.
  const Case cases[] = {
      {{kModControl | kModAlt, 'V'}, "<Control><Alt>v"},
      {{kModSuper | kModShift, '5'}, "<Super><Shift>5"},
      {{kModControl, 0x20}, "<Control>space"},
      {{kModAlt, 0x70}, "<Alt>F1"},
      {{0, 0x22}, "Next"},
      {{kModControl, 0xBA}, std::nullopt},  // a punctuation key GNOME names per layout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accelerator.key);
    EXPECT_EQ(gnome_accelerator(c.accelerator), c.text);
  }
}

}  // namespace
}  // namespace pelta::platform::gnome
