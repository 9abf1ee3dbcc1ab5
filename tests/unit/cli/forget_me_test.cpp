// pelta-cli forget-me on a temporary HOME: what it removes, what it leaves
// (other programs' files, what links point to), and when it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace pelta {
namespace {

namespace fs = std::filesystem;
using testing::shell_quote;

// Long enough for a start on a loaded machine under a sanitizer.
constexpr auto kStartDeadline = std::chrono::seconds(60);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

class ForgetMeTest : public ::testing::Test {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path data_dir() const { return home() / ".local/share/com.pelta.app"; }
  fs::path autostart_entry() const { return home() / ".config/autostart/com.pelta.app.desktop"; }

  void SetUp() override { fs::create_directories(home()); }

  // pelta-cli with only HOME set for the XDG folders (the defaults).
  std::string Command(const std::string& args) const {
    return "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + shell_quote(home().string()) + " " +
           PELTA_CLI + " " + args;
  }
  testing::ProgramRun Cli(const std::string& args, const std::string& input = "") {
    return testing::run_program(Command(args), input, dir_.path());
  }

  // A history, a launch-at-sign-in entry, and other programs' files beside them.
  void MakeTraces() {
    ASSERT_EQ(Cli("add-text", "remember me").status, 0);
    fs::create_directories(autostart_entry().parent_path());
    testing::write_file(autostart_entry(), "[Desktop Entry]\n");
    testing::write_file(autostart_entry().parent_path() / "other.desktop", "[Desktop Entry]\n");
    fs::create_directories(home() / ".local/share/other-app");
  }

  testing::TempDir dir_;
};

TEST_F(ForgetMeTest, RemovesTheHistoryAndAutostartEntryAndNothingElse) {
  MakeTraces();
  // A link inside the data folder is removed; what it points to stays.
  const fs::path outside = dir_.path() / "outside.txt";
  testing::write_file(outside, "not Pelta's");
  fs::create_symlink(outside, data_dir() / "link");

  const auto run = Cli("forget-me --yes");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "removed " + data_dir().string() + "\nremoved " + autostart_entry().string() + "\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(data_dir())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(autostart_entry())));
  EXPECT_TRUE(fs::exists(autostart_entry().parent_path() / "other.desktop"));
  EXPECT_TRUE(fs::exists(home() / ".local/share/other-app"));
  EXPECT_EQ(testing::read_file(outside), "not Pelta's");

  const auto again = Cli("forget-me --yes");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Nothing of Pelta is kept for this user.\n");
}

TEST_F(ForgetMeTest, RefusesWithoutConsentOrWithAFolderOfTheCallersChoosing) {
  MakeTraces();
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"forget-me", 2},  // standard input is a file: no one to ask
      {"--data-dir /tmp forget-me --yes", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto run = Cli(c.args, "yes\n");
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(fs::exists(data_dir() / "pelta.db"));
    EXPECT_TRUE(fs::exists(autostart_entry()));
  }
}

TEST_F(ForgetMeTest, RefusesWhilePeltaUsesTheDataFolder) {
  MakeTraces();
  // A pelta-cli waiting for its arguments on a pipe holds the data folder
  // as a running Pelta does.
  FILE* holder = ::popen((Command("call get_counts -") + " >/dev/null").c_str(), "w");
  ASSERT_NE(holder, nullptr);
  // The folder is taken before the database opens, and the database's
  // shared-memory file exists only while a connection is open (the first
  // start's closed with it).
  ASSERT_FALSE(fs::exists(data_dir() / "pelta.db-shm"));
  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (!fs::exists(data_dir() / "pelta.db-shm") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
  }
  ASSERT_TRUE(fs::exists(data_dir() / "pelta.db-shm"));

  const auto refused = Cli("forget-me --yes");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "pelta-cli: Pelta is running. Quit it first (pelta --quit), then try again.\n");
  EXPECT_TRUE(fs::exists(data_dir() / "pelta.db"));
  EXPECT_TRUE(fs::exists(autostart_entry()));

  std::fputs("{}", holder);
  EXPECT_EQ(::pclose(holder), 0);
  EXPECT_EQ(Cli("forget-me --yes").status, 0);
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(ForgetMeTest, ADataFolderThatIsALinkIsLeftAlone) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  testing::write_file(elsewhere / "keep.txt", "kept");
  fs::create_directories(data_dir().parent_path());
  fs::create_directory_symlink(elsewhere, data_dir());

  const auto run = Cli("forget-me --yes");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "pelta-cli: " + data_dir().string() +
                         " is not a folder (a link or a file); Pelta leaves it alone.\n");
  EXPECT_TRUE(fs::is_symlink(data_dir()));
  EXPECT_EQ(testing::read_file(elsewhere / "keep.txt"), "kept");
}

}  // namespace
}  // namespace pelta
