// Launch at sign-in as real files in a temporary XDG_CONFIG_HOME: the entry
// GLib's desktop-entry parser reads back and launches with the exact
// program path, the switched-off forms, planted links and files, the older
// product's entry, and the background portal of a sandboxed install.
#include "platform/gtk/xdg_autostart.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/launch_at_startup.h"
#include "session_bus_fixture.h"
#include "support/temp_dir.h"

namespace pelta::platform::gtk {
namespace {

namespace fs = std::filesystem;
using pelta::testing::read_file;
using pelta::testing::TempDir;
using pelta::testing::write_file;

// An upper bound for the polling loops below, not a delay: they stop as soon as their condition
// holds, so the full 30 seconds pass only when a program never starts.
constexpr auto kLaunchWait = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// gtest builds a new fixture for each test, so every test starts with its own temporary folder.
// The config folder does not exist until a test or the code under test creates it, and the check
// for private folder permissions depends on that.
class XdgAutostartTest : public ::testing::Test {
 protected:
  fs::path config() const { return temp_.path() / "config"; }
  fs::path entry() const { return config() / "autostart" / kAutostartEntryName; }
  fs::path legacy() const { return config() / "autostart" / kLegacyAutostartEntryName; }

  // No test creates the file flatpak_info names, so these instances act as an ordinary install and
  // write entry files. The program need not exist for that; the default path is only text in the
  // entry.
  std::unique_ptr<Autostart> Make(fs::path executable = "/opt/pelta/bin/pelta") {
    return CreateXdgAutostart({.executable = std::move(executable),
                               .config_home = config(),
                               .flatpak_info = temp_.path() / "no-flatpak-info"});
  }

  // The extra lines go after the last key and so belong to the [Desktop Entry] group. Each must
  // bring its own newline; an empty string leaves a plain entry that is switched on.
  void WriteAutostartFile(const fs::path& path, const std::string& extra_lines) {
    fs::create_directories(path.parent_path());
    write_file(path, "[Desktop Entry]\nType=Application\nName=X\nExec=/bin/true\n" + extra_lines);
  }

  TempDir temp_;
};

// A program at `path` that writes its own path and arguments, one a line,
// into `out` when started.
void WriteRecordingProgram(const fs::path& path, const fs::path& out) {
  fs::create_directories(path.parent_path());
  // The shell writes to a ".part" file and renames it, so `out` appears only once it is complete;
  // a reader that saw it half written would fail at random. The script holds the path of `out`
  // inside double quotes, so that path must stay free of quotes, dollars and backticks. The
  // program's own path arrives as $0 and needs no quoting.
  write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + out.string() +
                       ".part\" && mv \"" + out.string() + ".part\" \"" + out.string() + "\"\n");
  fs::permissions(path, fs::perms::owner_all);
}

// Existence is enough to mean finished only because the recording program renames its output into
// place.
bool WaitForFile(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + kLaunchWait;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

// The arguments of the entry's Exec key as the Desktop Entry rules read
// them: the key-file string, "%%" as "%", then the quoting (which GLib's
// shell-style parser follows).
std::vector<std::string> ExecArguments(const fs::path& entry) {
  // Any failure to load, find or parse gives an empty list, which can't equal the expected two
  // arguments, so the caller's comparison reports it.
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), &g_key_file_free);
  if (!g_key_file_load_from_file(keys.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr)) return {};
  GCharPtr exec(g_key_file_get_string(keys.get(), "Desktop Entry", "Exec", nullptr));
  if (!exec) return {};
  std::string unescaped;
  for (const char* c = exec.get(); *c != '\0'; ++c) {
    unescaped += *c;
    // Skips the second sign of a pair: "100%% %%u" becomes "100% %u", and "%%%%" becomes "%%".
    // Reading c[1] stays within the string, since at the last character it is the terminating NUL.
    if (c[0] == '%' && c[1] == '%') ++c;
  }
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(unescaped.c_str(), nullptr, &argv, nullptr)) return {};
  std::vector<std::string> arguments(argv, argv + g_strv_length(argv));
  g_strfreev(argv);
  return arguments;
}

TEST_F(XdgAutostartTest, EntryStartsTheExactProgramWithAutostart) {
  struct Case {
    const char* name;
    std::string folder;
  };
  // Each folder goes into the program's path and so has to survive both the key-file escaping and
  // the Exec quoting. A slash makes another level: "My Apps/Pelta 1.0" is two folders.
  const Case cases[] = {
      {"plain", "bin"},
      {"space", "My Apps/Pelta 1.0"},
      {"double quote", "say \"hi\""},
      {"single quote", "it's"},
      {"backslash", "back\\slash\\\\twice"},
      {"dollar and backtick", "$HOME `id` $(id)"},
      {"percent field codes", "100% %u %f %%"},
      {"shell specials", "a;b&c|d<e>f*g?h#i~j(k)l"},
      {"tab and newline", "tab\there\nnext line"},
      {"unicode", "Schöne Grüße — 剪贴板"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = temp_.path() / "apps" / c.folder / "pelta";
    const fs::path out = temp_.path() / "launched.txt";
    // The cases share one output file. Left in place, the previous case's output would end the
    // wait at once and be compared with the wrong path.
    fs::remove(out);
    WriteRecordingProgram(program, out);

    auto autostart = Make(program);
    ASSERT_TRUE(autostart->enable().ok());
    EXPECT_TRUE(autostart->is_enabled());
    struct stat info {};
    // lstat looks at the name itself, so a symlink to a regular file would not pass as one. The
    // 07777 mask also takes in the setuid, setgid and sticky bits, which must be clear.
    ASSERT_EQ(::lstat(entry().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Checked before the launch because the "%" case stops after it: for that path this is the
    // only proof that the entry names the right program.
    EXPECT_EQ(ExecArguments(entry()), (std::vector<std::string>{program.string(), "--autostart"}))
        << read_file(entry());
    // GLib's loader checks that the program exists before expanding "%%",
    // so it refuses any program path with a "%" in it.
    if (c.folder.find('%') != std::string::npos) continue;
    GObjectPtr<GDesktopAppInfo> app(g_desktop_app_info_new_from_filename(entry().c_str()));
    ASSERT_TRUE(app) << read_file(entry());
    GErrorPtr error;
    // No files are passed, so the launch adds no arguments of its own and the program must record
    // just its path and --autostart.
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(app.get()), nullptr, nullptr, OutError(error)))
        << ErrorText(error) << "\n"
        << read_file(entry());
    ASSERT_TRUE(WaitForFile(out));
    // The whole output is compared as one string, since the path in the newline case spans two
    // lines itself.
    EXPECT_EQ(read_file(out), program.string() + "\n--autostart\n") << read_file(entry());
  }
}

TEST_F(XdgAutostartTest, OnOffAndTheDesktopsOwnSwitches) {
  auto autostart = Make();
  EXPECT_FALSE(autostart->is_packaged());
  EXPECT_FALSE(autostart->is_enabled());
  EXPECT_TRUE(autostart->disable().ok()) << "off when already off";

  ASSERT_TRUE(autostart->enable().ok());
  const std::string first = read_file(entry());
  // The validator is an optional tool: where it isn't installed, this block is skipped and the
  // test goes on.
  if (GCharPtr validator(g_find_program_in_path("desktop-file-validate")); validator) {
    const std::string path = entry().string();
    const gchar* argv[] = {validator.get(), path.c_str(), nullptr};
    gchar* complaints = nullptr;
    gint status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                             nullptr, &complaints, nullptr, &status, nullptr));
    GCharPtr owned(complaints);
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << complaints;
  }
  ASSERT_TRUE(autostart->enable().ok());
  EXPECT_EQ(read_file(entry()), first) << "turning it on twice rewrites the same entry";
  // The config folder was missing until the first enable(), so its mode is the one enable() gave
  // it: 0700, nothing for group or others.
  EXPECT_EQ(fs::status(config()).permissions() & fs::perms::all, fs::perms::owner_all)
      << "new folders are private";
  for (const auto& other : fs::directory_iterator(config() / "autostart")) {
    EXPECT_EQ(other.path().filename(), kAutostartEntryName) << "no temporary file left";
  }

  ASSERT_TRUE(autostart->disable().ok());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(autostart->is_enabled());

  // Desktop settings switch an entry off without deleting it.
  const std::pair<const char*, bool> forms[] = {
      {"Hidden=true\n", false},
      {"X-GNOME-Autostart-enabled=false\n", false},
      {"Hidden=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"", true},
  };
  // One Autostart object serves all the forms, so is_enabled() has to look at the file on every
  // call; a remembered answer would fail here.
  for (const auto& [lines, enabled] : forms) {
    SCOPED_TRACE(lines);
    WriteAutostartFile(entry(), lines);
    EXPECT_EQ(autostart->is_enabled(), enabled);
  }
  write_file(entry(), "not a desktop entry\n\x01\x02");
  EXPECT_FALSE(autostart->is_enabled());
}

TEST_F(XdgAutostartTest, PlantedLinksAndFilesAreNeverFollowedOrRead) {
  auto autostart = Make();
  fs::create_directories(entry().parent_path());
  const fs::path victim = temp_.path() / "victim.txt";
  write_file(victim, "keep me");

  fs::create_symlink(victim, entry());
  // Writing through the link would overwrite the victim. The link itself has to be replaced by a
  // regular file, which the three checks below establish together.
  ASSERT_TRUE(autostart->enable().ok());
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(entry()));
  EXPECT_TRUE(autostart->is_enabled());

  fs::remove(entry());
  fs::create_symlink(victim, entry());
  ASSERT_TRUE(autostart->disable().ok());
  // symlink_status does not follow links, so this would also notice a link left behind with its
  // target gone. The name must be free for the mkfifo below, which fails on an existing one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(entry())));
  EXPECT_EQ(read_file(victim), "keep me");

  // A FIFO under the entry's name is not read (reading would block).
  ASSERT_EQ(::mkfifo(entry().c_str(), 0600), 0);
  EXPECT_FALSE(autostart->is_enabled());
}

TEST_F(XdgAutostartTest, FailuresAreReportedAndLeaveNothingBehind) {
  // The autostart "folder" is a file.
  fs::create_directories(config());
  write_file(config() / "autostart", "");
  auto autostart = Make();
  // Goes through the app's wrapper rather than enable(), because the wording shown to the user is
  // under test. rfind with position 0 below is a "starts with" check.
  const Status enabled = app::set_launch_at_sign_in(*autostart, true);
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.message().rfind("couldn't enable launch at sign-in (", 0), 0u)
      << enabled.message();
  EXPECT_NE(enabled.message().find("autostart"), std::string::npos) << enabled.message();
  // With the blocking file gone, the failures below can come only from the program path.
  fs::remove(config() / "autostart");

  // A path an entry cannot hold.
  auto control = Make(temp_.path() / "bell\x07" / "pelta");
  EXPECT_FALSE(control->enable().ok());
  auto not_utf8 = Make(temp_.path() / "\xff\xfe" / "pelta");
  EXPECT_FALSE(not_utf8->enable().ok());
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(XdgAutostartTest, OlderProductsEntryCountsOnlyWhileItStartsAnything) {
  auto autostart = Make();
  EXPECT_FALSE(autostart->legacy_entry_present());
  EXPECT_TRUE(autostart->remove_legacy_entry().ok()) << "nothing to remove";

  // The file exists but is hidden, so presence here means "would start something", not "is on
  // disk".
  WriteAutostartFile(legacy(), "Hidden=true\n");
  EXPECT_FALSE(autostart->legacy_entry_present()) << "switched off by the user: left alone";

  WriteAutostartFile(legacy(), "");
  EXPECT_TRUE(autostart->legacy_entry_present());
  ASSERT_TRUE(autostart->remove_legacy_entry().ok());
  EXPECT_FALSE(fs::exists(legacy()));
  EXPECT_FALSE(autostart->legacy_entry_present());
}

TEST_F(XdgAutostartTest, DefaultFolderFollowsXdgConfigHomeAndHome) {
  const fs::path home = temp_.path() / "home";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
  // config_home is left out, so the folder comes from the environment set above.
  auto autostart = CreateXdgAutostart(
      {.executable = "/usr/bin/pelta", .flatpak_info = temp_.path() / "no-flatpak-info"});
  ASSERT_TRUE(autostart->enable().ok());
  EXPECT_TRUE(fs::exists(entry()));

  // A relative XDG_CONFIG_HOME is invalid and ignored.
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // The same object is used after the variable changed, so the folder must be worked out at the
  // call, not at creation. The entry written before still exists, hence the check on the path
  // under HOME.
  ASSERT_TRUE(autostart->enable().ok());
  EXPECT_TRUE(fs::exists(home / ".config" / "autostart" / kAutostartEntryName));
}

TEST_F(XdgAutostartTest, EntryNamesTheProgramReplacedOnDiskByItsPath) {
  EXPECT_EQ(ExecutablePath(), fs::read_symlink("/proc/self/exe"));

  // A running program whose file an update replaced.
  const fs::path program = temp_.path() / "bin dir" / "pelta";
  fs::create_directories(program.parent_path());
  fs::copy_file("/bin/sleep", program);
  const gchar* argv[] = {program.c_str(), "60", nullptr};
  GPid pid = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                            nullptr, &pid, nullptr));
  const fs::path link = "/proc/" + std::to_string(pid) + "/exe";
  const auto deadline = std::chrono::steady_clock::now() + kLaunchWait;
  std::error_code error;
  // Right after the spawn the link may not name the program yet. A failed read gives an empty
  // path, which also counts as not yet. If time runs out, the comparisons below fail.
  while (fs::read_symlink(link, error) != program && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
  }
  // Removing first gives the new copy its own inode while the process keeps the old one, which is
  // why the kernel adds " (deleted)" to the link. Without the removal, copy_file would fail on the
  // existing file.
  fs::remove(program);
  fs::copy_file("/bin/sleep", program);
  EXPECT_EQ(fs::read_symlink(link).string(), program.string() + " (deleted)");
  // The suffix has to be dropped: an entry naming "pelta (deleted)" would start nothing, while the
  // plain path leads to the updated file.
  EXPECT_EQ(ExecutablePath(link), program);
  ::kill(pid, SIGKILL);
  g_spawn_close_pid(pid);
}

}  // namespace
}  // namespace pelta::platform::gtk
