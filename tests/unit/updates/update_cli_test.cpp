// `pelta-cli update` as a program, in an installation made by the real
// `cmake --install` (the "cli" and "updatable" components) into a
// temporary prefix, updating from a real HTTPS server with a throwaway CA
// and releases made as the README's publishing steps say: an archive of an
// installed tree, signed by Debian's minisign. The pelta-cli in both trees
// is the test build that reads its update settings from the environment;
// bin/pelta is a stand-in that prints its version, so the tests can tell
// which release is installed without building the desktop program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "release_tools.h"
#include "support/command_output.h"
#include "updates/manifest.h"

namespace pelta::testing {
namespace {

constexpr const char* kMarker = "share/pelta/updatable-installation";
constexpr const char* kRunning = "1.0.2";

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string script(const std::string& version) { return "#!/bin/sh\necho " + version + "\n"; }

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The test's pelta-cli without symbols (not needed to run): smaller
// archives, quicker tests. Made once per test process.
const std::filesystem::path& stripped_cli() {
  static const TempDir dir;
  static const std::filesystem::path cli = [] {
    const auto path = dir.path() / "pelta-cli";
    std::filesystem::copy_file(PELTA_CLI_UNDER_TEST, path);
    run_command(std::string(PELTA_STRIP) + " " + quoted(path));
    return path;
  }();
  return cli;
}

// `cmake --install` of the build tree's "cli" and "updatable" components
// into `prefix`, with the test's pelta-cli and a stand-in bin/pelta of
// `version`.
void install_tree(const std::filesystem::path& prefix, const std::string& version) {
  for (const char* component : {"cli", "updatable"}) {
    run_command(std::string(PELTA_CMAKE) + " --install " + quoted(PELTA_BUILD_DIR) + " --prefix " +
                quoted(prefix) + " --component " + component);
  }
  std::filesystem::copy_file(stripped_cli(), prefix / "bin/pelta-cli",
                             std::filesystem::copy_options::overwrite_existing);
  write_file(prefix / "bin/pelta", script(version));
  std::filesystem::permissions(prefix / "bin/pelta", std::filesystem::perms(0755));
}

class UpdateCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_tree(root(), kRunning);
    std::filesystem::create_directories(site_.path() / "updates");
    std::filesystem::create_directories(site_.path() / "releases");
  }

  std::filesystem::path root() const { return install_.path(); }

  enum class Content {
    kInstalledTree,  // a tree made by cmake --install, by the README's steps
    kSmall,          // just the stand-in program and the marker (quicker)
  };

  // Publishes `version`; `tamper` flips one byte of the archive after
  // signing.
  void Publish(const std::string& version, Content content, bool tamper = false) {
    const auto archive = site_.path() / "releases/pelta.tar.gz";
    if (content == Content::kInstalledTree) {
      TempDir stage;
      install_tree(stage.path(), version);
      // tar -czf as the README says, at gzip's quickest level to keep the test short.
      run_command("(tar -C " + quoted(stage.path()) + " -cf - . | gzip -1 >" + quoted(archive) +
                  ")");
    } else {
      write_tar_gz(archive, {{"bin/pelta", AE_IFREG, script(version), "", 0755},
                             {kMarker, AE_IFREG, "installed\n"}});
    }
    const std::string platform(updates::kPlatformKey);
    const std::string signature = key_.sign(archive, false, "pelta " + version + " " + platform);
    if (tamper) {
      auto bytes = read_file(archive);
      bytes[bytes.size() / 3] ^= 0x40;
      write_file(archive, bytes);
    }
    write_file(site_.path() / "updates/latest.json",
               R"({"version":")" + version + R"(","platforms":{")" + platform + R"(":{"url":")" +
                   server_.url("releases/pelta.tar.gz") + R"(","signature":")" + signature +
                   R"("}}})");
  }

  std::string Log() const { return read_file(data_.path() / "data/pelta.log"); }

  RunResult Update(const std::filesystem::path& program) {
    const auto out = data_.path() / "out";
    const auto err = data_.path() / "err";
    const std::string command =
        "env PELTA_TEST_UPDATE_ENDPOINT='" + server_.url("updates/latest.json") +
        "' PELTA_TEST_UPDATE_PUBKEY='" + key_.public_key_text() +
        "' PELTA_TEST_UPDATE_CA_BUNDLE='" + certs_.ca().string() + "' '" + program.string() +
        "' --data-dir '" + (data_.path() / "data").string() + "' update >'" + out.string() +
        "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  TestCertificates certs_{"Pelta CLI Test CA"};
  TempDir site_;
  HttpsServer server_{certs_, site_.path()};
  MinisignKey key_;
  TempDir install_;
  TempDir data_;
};

TEST_F(UpdateCliTest, InstalledTreeUpdatesAndStaysUpdatable) {
  Publish("2.0.0", Content::kInstalledTree);
  auto run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 0) << run.err << Log();
  EXPECT_NE(run.out.find("downloaded"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Installed version 2.0.0."), std::string::npos) << run.out;
  EXPECT_EQ(command_output((root() / "bin/pelta").string()), "2.0.0\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(root() / kMarker));

  // The updated tree (its own pelta-cli, from the release) updates again.
  Publish("3.0.0", Content::kInstalledTree);
  run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 0) << run.err << Log();
  EXPECT_NE(run.out.find("Installed version 3.0.0."), std::string::npos) << run.out;
  EXPECT_EQ(command_output((root() / "bin/pelta").string()), "3.0.0\n");

  // Once the installation holds 3.0.0, the same release is not offered again.
  run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 0) << run.err << Log();
  EXPECT_EQ(run.out, "Checking for updates\u2026\nPelta 1.0.2 is up to date.\n");
}

TEST_F(UpdateCliTest, TamperedReleaseFailsWithTheSentenceAndChangesNothing) {
  Publish("2.0.0", Content::kSmall, /*tamper=*/true);
  const auto before = tree_snapshot(root());
  auto run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "The update couldn't be installed.\n");
  // The lock file is the only trace of the attempt.
  auto after = tree_snapshot(root());
  after.erase("share/pelta/update.lock");
  EXPECT_EQ(after, before);
}

TEST_F(UpdateCliTest, FailedCheckAndNonInstallationsExitOne) {
  write_file(site_.path() / "updates/latest.json", "not json");
  auto run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Couldn't check for updates. Check your internet connection and try again.\n");

  // The same program outside an installation (the build tree) can't update.
  Publish("2.0.0", Content::kSmall);
  run = Update(PELTA_CLI_UNDER_TEST);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("can't update itself"), std::string::npos) << run.err;
  std::filesystem::remove(root() / kMarker);
  run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("can't update itself"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pelta::testing
