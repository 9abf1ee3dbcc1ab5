// `pelta-cli update` as a program, copied into a temporary installation and
// pointed (through the test build's environment settings) at a real HTTPS
// server with a throwaway CA and a minisign key of this test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "release_tools.h"
#include "support/command_output.h"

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

class UpdateCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root() / "bin");
    std::filesystem::create_directories(root() / "share/pelta");
    std::filesystem::copy_file(PELTA_CLI_UNDER_TEST, root() / "bin/pelta-cli");
    write_file(root() / "bin/pelta", script(kRunning));
    std::filesystem::permissions(root() / "bin/pelta", std::filesystem::perms(0755));
    write_file(root() / kMarker, "installed\n");
    std::filesystem::create_directories(site_.path() / "updates");
    std::filesystem::create_directories(site_.path() / "releases");
  }

  std::filesystem::path root() const { return install_.path(); }

  // Publishes `version`; `tamper` flips one byte of the archive after signing.
  void Publish(const std::string& version, bool tamper = false) {
    const auto archive = site_.path() / "releases/pelta.tar.gz";
    write_tar_gz(archive, {{"bin/pelta", AE_IFREG, script(version), "", 0755},
                           {kMarker, AE_IFREG, "installed\n"},
                           {"share/pelta/payload", AE_IFREG, std::string(3'000'000, 'p')}});
    const std::string signature = key_.sign(archive, false);
    if (tamper) {
      auto bytes = read_file(archive);
      bytes[bytes.size() / 3] ^= 0x40;
      write_file(archive, bytes);
    }
    write_file(site_.path() / "updates/latest.json",
               R"({"version":")" + version + R"(","platforms":{"linux-x86_64":{"url":")" +
                   server_.url("releases/pelta.tar.gz") + R"(","signature":")" + signature +
                   R"("}}})");
  }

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

TEST_F(UpdateCliTest, InstallsAnOfferedReleaseThenIsUpToDate) {
  Publish("2.0.0");
  auto run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("downloaded"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Installed version 2.0.0."), std::string::npos) << run.out;
  EXPECT_EQ(command_output((root() / "bin/pelta").string()), "2.0.0\n");
  EXPECT_EQ(read_file(root() / "share/pelta/payload").size(), 3'000'000u);

  Publish(kRunning);
  run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Checking for updates\u2026\nPelta 1.0.2 is up to date.\n");
}

TEST_F(UpdateCliTest, TamperedReleaseFailsWithTheSentenceAndChangesNothing) {
  Publish("2.0.0", /*tamper=*/true);
  const auto before = tree_snapshot(root());
  auto run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "The update couldn't be installed.\n");
  EXPECT_EQ(tree_snapshot(root()), before);
}

TEST_F(UpdateCliTest, FailedCheckAndNonInstallationsExitOne) {
  write_file(site_.path() / "updates/latest.json", "not json");
  auto run = Update(root() / "bin/pelta-cli");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Couldn't check for updates. Check your internet connection and try again.\n");

  // The same program outside an installation (the build tree) can't update.
  Publish("2.0.0");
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
