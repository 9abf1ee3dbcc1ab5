// What keeps updates safe beyond the signature: no going back to an older
// release, one install per installation at a time, file modes by the
// user's umask, and deadlines that end slow transfers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "update_flow_fixture.h"

namespace pelta::updates {
namespace {

using testing::TarEntry;
using testing::write_file;

TEST_F(UpdateFlowTest, OlderReleasesAreNeverOfferedNorInstalled) {
  // Lower than the running version.
  Publish("0.9.0", false, "releases/pelta.tar.gz");
  MakeUpdates();
  EXPECT_EQ(Call("check_for_updates")->at("available"), nullptr);

  Publish("2.0.0", false, "releases/pelta.tar.gz");
  ASSERT_EQ(Call("check_for_updates")->at("available").at("version"), "2.0.0");
  ASSERT_TRUE(Call("install_update").ok()) << testing::read_file(data_dir() / "pelta.log");
  ExpectInstalled("2.0.0");

  // This process still runs 1.0.2, but the installation holds 2.0.0: neither
  // it again nor anything between is offered.
  for (const char* version : {"2.0.0", "1.5.0"}) {
    SCOPED_TRACE(version);
    Publish(version, false, "releases/pelta.tar.gz");
    MakeUpdates();
    EXPECT_EQ(Call("check_for_updates")->at("available"), nullptr);
  }

  // Offered, but another program installs 3.0.0 before this one gets the
  // lock: the install refuses to go back.
  Publish("2.5.0", false, "releases/pelta.tar.gz");
  ASSERT_EQ(Call("check_for_updates")->at("available").at("version"), "2.5.0");
  ASSERT_TRUE(record_installed_version(root(), "3.0.0").ok());
  const auto before = testing::tree_snapshot(root());
  EXPECT_EQ(Call("install_update").message(), kInstallFailedMessage);
  EXPECT_EQ(LogCount("update install failed: version 2.5.0 is not newer than the installed one"),
            1);
  EXPECT_EQ(testing::tree_snapshot(root()), before);
}

TEST_F(UpdateFlowTest, ASecondInstallOfTheSameInstallationIsRefusedWhileOneRuns) {
  Publish("2.0.0", false, "releases/pelta.tar.gz");
  MakeUpdates();
  ASSERT_EQ(Call("check_for_updates")->at("available").at("version"), "2.0.0");
  const auto before = testing::tree_snapshot(root());
  {
    // Another program (pelta-cli update, say) holds the installation.
    auto other = InstallLock::acquire(root());
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(Call("install_update").message(), kInstallFailedMessage);
    EXPECT_EQ(LogCount("update install failed: another update of this installation is running"), 1);
    EXPECT_EQ(testing::tree_snapshot(root()), before);
  }
  ASSERT_EQ(Call("check_for_updates")->at("available").at("version"), "2.0.0");
  ASSERT_TRUE(Call("install_update").ok()) << testing::read_file(data_dir() / "pelta.log");
  ExpectInstalled("2.0.0");
}

TEST_F(UpdateFlowTest, InstalledFileModesFollowTheUmask) {
  auto entries = release_entries("2.0.0");
  entries.push_back({"./bin/pelta-helper", AE_IFREG, "helper", "", 0777});
  const auto archive = WriteArchive(entries);
  WriteManifest("2.0.0", server_.url("releases/pelta.tar.gz"),
                key_.sign(archive, false, comment("2.0.0")));
  MakeUpdates();
  ASSERT_EQ(Call("check_for_updates")->at("available").at("version"), "2.0.0");
  const mode_t old_mask = ::umask(027);
  auto installed = Call("install_update");
  ::umask(old_mask);
  ASSERT_TRUE(installed.ok()) << testing::read_file(data_dir() / "pelta.log");
  EXPECT_EQ(std::filesystem::status(root() / "bin/pelta-helper").permissions(),
            std::filesystem::perms(0750));
  EXPECT_EQ(std::filesystem::status(root() / "bin/pelta").permissions(),
            std::filesystem::perms(0750));
}

TEST_F(UpdateFlowTest, TricklingServersMeetTheDeadline) {
  // One byte every fifth of a second never stalls, but never ends in time.
  manifest_deadline_ = std::chrono::seconds(1);
  endpoint_ = server_.url("trickle/updates/latest.json");
  Publish("2.0.0", false, "releases/pelta.tar.gz");
  MakeUpdates();
  EXPECT_EQ(Call("check_for_updates")->at("error"), kCheckFailedMessage);
  EXPECT_EQ(LogCount("update check failed: the request took longer than 1 s"), 1);

  Publish("2.0.0", false, "trickle/releases/pelta.tar.gz");
  endpoint_ = server_.url("updates/latest.json");
  manifest_deadline_.reset();
  download_deadline_ = std::chrono::seconds(1);
  MakeUpdates();
  ASSERT_EQ(Call("check_for_updates")->at("available").at("version"), "2.0.0");
  const auto before = testing::tree_snapshot(root());
  EXPECT_EQ(Call("install_update").message(), kInstallFailedMessage);
  EXPECT_EQ(LogCount("update install failed: the request took longer than 1 s"), 1);
  EXPECT_EQ(testing::tree_snapshot(root()), before);
}

TEST(DownloadDeadlineTest, ScalesWithTheAnnouncedLengthUpToTheCeiling) {
  using std::chrono::seconds;
  const std::vector<std::pair<std::optional<std::uint64_t>, std::chrono::milliseconds>> cases = {
      {std::nullopt, kDownloadDeadlineCeiling},
      {0, kDownloadDeadlineBase},
      {kSlowestDownloadBytesPerSecond * 100, kDownloadDeadlineBase + seconds(100)},
      {kMaxDownloadBytes, kDownloadDeadlineCeiling},
  };
  for (const auto& [length, expected] : cases) {
    EXPECT_EQ(download_deadline(length), expected) << length.value_or(0);
  }
  EXPECT_EQ(kManifestDeadline, seconds(30));
}

}  // namespace
}  // namespace pelta::updates
