// Process facts read from a /proc tree, against fixture trees: the Flatpak
// application id from the sandbox's own info file or its systemd scope, and
// the effective uid. No X server is involved.
#include "platform/linux/proc_info.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pelta::platform::x11 {
namespace {

using pelta::testing::TempDir;
using pelta::testing::write_file;

// One fake process: the files of its /proc directory that exist.
struct FakeProcess {
  const char* name;
  const char* flatpak_info;  // nullptr = absent
  const char* cgroup;        // nullptr = absent
  // The expected result; nullopt when neither file yields a well-formed id.
  std::optional<std::string> app_id;
};

TEST(ProcInfoTest, FlatpakAppIdFromTheInfoFileElseTheScope) {
  // An application scope without the "flatpak-" part, so it must give no id even though its name
  // contains a dotted one.
  constexpr const char* kHostCgroup =
      "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
      "app-gnome-org.gnome.Terminal-4242.scope\n";
  // A well-formed id in the info file's [Application] group wins, otherwise the scope name
  // decides. An id needs more than one dotted part, and no part may start with a digit. The scope
  // must end in a dash and a number, and the cut is at the last dash:
  // app-flatpak-org.example.my-app-7.scope gives org.example.my-app, keeping the dash inside the
  // id.
  const FakeProcess cases[] = {
      {"info file", "[Application]\nname=org.keepassxc.KeePassXC\nruntime=runtime/x\n", kHostCgroup,
       "org.keepassxc.KeePassXC"},
      {"info file with spaces and other groups first",
       "[Instance]\nname=not-this\n\n[Application]\n  name = org.gnome.Calculator  \n", nullptr,
       "org.gnome.Calculator"},
      {"scope only", nullptr,
       "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-flatpak-com.github.tchx84.Flatseal-81234.scope\n",
       "com.github.tchx84.Flatseal"},
      {"scope of an id with a dash", nullptr,
       "0::/app.slice/app-flatpak-org.example.my-app-7.scope\n", "org.example.my-app"},
      {"v1 cgroup lines", nullptr,
       "12:pids:/user.slice\n1:name=systemd:/app.slice/app-flatpak-org.mozilla.firefox-99.scope\n",
       "org.mozilla.firefox"},
      {"a host process", nullptr, kHostCgroup, std::nullopt},
      {"no files", nullptr, nullptr, std::nullopt},
      {"info file without the group", "[Instance]\nname=org.x.Y\n", nullptr, std::nullopt},
      {"malformed id falls back to the scope", "[Application]\nname=../../etc/passwd\n",
       "0::/app-flatpak-org.gnu.emacs-3.scope\n", "org.gnu.emacs"},
      {"one-part id", "[Application]\nname=keepassxc\n", nullptr, std::nullopt},
      {"scope without its number", nullptr, "0::/app-flatpak-org.gnu.emacs.scope\n", std::nullopt},
      {"id part starting with a digit", "[Application]\nname=org.7zip.App\n", nullptr,
       std::nullopt},
  };
  TempDir proc;
  // Incremented before use, so the cases get 101, 102 and so on, and no case sees the files of
  // another.
  ProcessId pid = 100;
  for (const FakeProcess& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = proc.path() / std::to_string(++pid);
    // Made even when a case has no files, so that a process directory with nothing readable is
    // tested apart from a missing process.
    std::filesystem::create_directories(dir / "root");
    // In /proc, root leads to the file system as the process sees it, which is where a sandbox has
    // its info file.
    if (c.flatpak_info) write_file(dir / "root" / ".flatpak-info", c.flatpak_info);
    if (c.cgroup) write_file(dir / "cgroup", c.cgroup);
    EXPECT_EQ(flatpak_app_id(proc.path(), pid), c.app_id);
  }
  EXPECT_EQ(flatpak_app_id(proc.path(), 99999), std::nullopt) << "no such process";
}

TEST(ProcInfoTest, ExistenceAndEffectiveUid) {
  TempDir proc;
  std::filesystem::create_directories(proc.path() / "7");
  // The four Uid values are real, effective, saved and file system. Real 1000 with effective 0 is
  // what a setuid root program shows, so reading the wrong column would give 1000.
  write_file(proc.path() / "7" / "status",
             "Name:\tpasswd\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nGid:\t1000\t1000\t1000\t1000\n");
  std::filesystem::create_directories(proc.path() / "8");
  // A value that is not a number must give nullopt; taken as 0 it would pass for root.
  write_file(proc.path() / "8" / "status", "Name:\tbroken\nUid:\tnone\n");

  EXPECT_TRUE(process_exists(proc.path(), 7));
  EXPECT_FALSE(process_exists(proc.path(), 9));
  // The tree has no directory for pid 0, so it must not count as an existing process.
  EXPECT_FALSE(process_exists(proc.path(), 0));
  EXPECT_EQ(process_effective_uid(proc.path(), 7), 0u) << "the effective, not the real uid";
  EXPECT_EQ(process_effective_uid(proc.path(), 8), std::nullopt);
  EXPECT_EQ(process_effective_uid(proc.path(), 9), std::nullopt);
}

}  // namespace
}  // namespace pelta::platform::x11
