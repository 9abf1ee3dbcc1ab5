// The fixture of the whole-update tests: a running program on the fake
// desktop whose update state talks real HTTPS on loopback (a throwaway CA
// trusted only by this test's Http) to a server publishing releases signed
// by Debian's minisign, installing into a temporary installation.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>

#include "base/version.h"
#include "platform/curl/curl_http.h"
#include "release_tools.h"
#include "support/command_output.h"
#include "support/running_app.h"
#include "updates/installation_state.h"
#include "updates/minisign.h"
#include "updates/update_state.h"

namespace pelta::updates {

inline std::string program_script(const std::string& version) {
  return "#!/bin/sh\necho " + version + "\n";
}

class UpdateFlowTest : public testing::RunningAppFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root() / "bin");
    std::filesystem::create_directories(root() / "share/pelta");
    testing::write_file(root() / "bin/pelta", program_script(kVersion));
    std::filesystem::permissions(root() / "bin/pelta", std::filesystem::perms(0755));
    testing::write_file(root() / kInstallMarker, "installed\n");
    testing::write_file(root() / "share/pelta/notes.txt", "old notes");
    testing::write_file(root() / "bin/user-script", "the user's own file");
    std::filesystem::create_directories(site_.path() / "updates");
    std::filesystem::create_directories(site_.path() / "releases");
    endpoint_ = server_.url("updates/latest.json");
    public_key_ = key_.public_key_text();
    // Every start takes the install lock once (to recover), which creates
    // its file; the snapshots below begin after that.
    ASSERT_TRUE(InstallLock::acquire(root()).ok());
    Start({.desktop = false, .update_thread = false});
  }

  std::filesystem::path root() const { return install_.path(); }

  // A fresh update state over the current endpoint, key and deadlines.
  void MakeUpdates() {
    UpdaterConfig config{endpoint_, public_key_, kVersion};
    if (manifest_deadline_) {
      config.manifest_deadline = [limit = *manifest_deadline_](auto) { return limit; };
    }
    if (download_deadline_) {
      config.download_deadline = [limit = *download_deadline_](auto) { return limit; };
    }
    updates_ = std::make_unique<Updates>(std::make_unique<Updater>(
        std::move(config), http_, Installation{root()},
        [this](const std::filesystem::path& program) { restarted_.push_back(program); }));
    ctx().updates = updates_.get();
  }

  static std::vector<testing::TarEntry> release_entries(const std::string& version) {
    return {{"./", AE_IFDIR},
            {"./bin/", AE_IFDIR},
            {"./bin/pelta", AE_IFREG, program_script(version), "", 0755},
            {"./share/pelta/", AE_IFDIR},
            {"./share/pelta/updatable-installation", AE_IFREG, "installed\n"},
            {"./share/pelta/notes.txt", AE_IFREG, "notes of " + version},
            {"./lib/", AE_IFDIR},
            {"./lib/libpelta.so.2", AE_IFREG, std::string(300'000, 'L')},
            {"./lib/libpelta.so", AE_IFLNK, "", "libpelta.so.2"}};
  }

  std::filesystem::path WriteArchive(const std::vector<testing::TarEntry>& entries) {
    const auto path = site_.path() / "releases/pelta.tar.gz";
    testing::write_tar_gz(path, entries);
    return path;
  }

  void WriteManifest(const std::string& version, const std::string& url,
                     const std::string& signature) {
    testing::write_file(site_.path() / "updates/latest.json",
                        R"({"version":")" + version + R"(","notes":"Release notes.",)" +
                            R"("pub_date":"2026-12-01T10:00:00Z","platforms":{")" +
                            std::string(updates::kPlatformKey) + R"(":{"url":")" + url +
                            R"(","signature":")" + signature + R"("}}})");
  }

  // The trusted comment a release of `version` for this platform is signed with.
  static std::string comment(const std::string& version) {
    return "pelta " + version + " " + std::string(kPlatformKey);
  }

  // Publishes a correctly signed release of `version` at `path` on the server.
  void Publish(const std::string& version, bool legacy, const std::string& path) {
    const auto archive = WriteArchive(release_entries(version));
    WriteManifest(version, server_.url(path), key_.sign(archive, legacy, comment(version)));
  }

  int LogCount(const std::string& fragment) {
    return testing::count_in_file(data_dir() / "pelta.log", fragment);
  }

  void ExpectInstalled(const std::string& version) {
    EXPECT_EQ(restarted_, std::vector<std::filesystem::path>{root() / "bin/pelta"});
    EXPECT_EQ(testing::command_output((root() / "bin/pelta").string()), version + "\n");
    EXPECT_EQ(testing::read_file(root() / "share/pelta/notes.txt"), "notes of " + version);
    EXPECT_EQ(testing::read_file(root() / "lib/libpelta.so").size(), 300'000u);
    EXPECT_EQ(testing::read_file(root() / "bin/user-script"), "the user's own file");
    for (const auto& item : std::filesystem::directory_iterator(root())) {
      EXPECT_FALSE(item.path().filename().string().starts_with(kStagingPrefix)) << item.path();
    }
    EXPECT_FALSE(std::filesystem::exists(root() / kJournalPath));
    EXPECT_EQ(read_installed_version(root()), version);
  }

  testing::TestCertificates certs_{"Pelta Test CA"};
  testing::TempDir site_;
  testing::HttpsServer server_{certs_, site_.path()};
  testing::MinisignKey key_;
  testing::TempDir install_;
  platform::CurlHttp http_{certs_.ca()};
  std::string endpoint_;
  std::string public_key_;
  // The real deadlines when none.
  std::optional<std::chrono::milliseconds> manifest_deadline_;
  std::optional<std::chrono::milliseconds> download_deadline_;
  std::unique_ptr<Updates> updates_;
  std::vector<std::filesystem::path> restarted_;
};

}  // namespace pelta::updates
