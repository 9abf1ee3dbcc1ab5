// Whole updates over real HTTPS on loopback: a temporary installation
// must end up updated, or untouched when anything about the release is
// wrong.
#include <gtest/gtest.h>

#include "update_flow_fixture.h"

namespace pelta::updates {
namespace {

using testing::TarEntry;
using testing::write_file;

// The whole good path: Publish signs and lists the archive, the check reads the manifest over
// HTTPS, the install downloads, verifies and swaps, and ExpectInstalled runs the new program to
// see its version.
TEST_F(UpdateFlowTest, PrehashedSignedReleaseInstallsAndTheNewVersionStarts) {
  Publish("2.0.0", /*legacy=*/false, "releases/pelta.tar.gz");
  // The last progress event must name exactly this many bytes, so the size is read from the
  // archive as the server will send it.
  const auto size = std::filesystem::file_size(site_.path() / "releases/pelta.tar.gz");
  MakeUpdates();
  auto status = Call("check_for_updates");
  ASSERT_TRUE(status.ok());
  // A failed check still returns ok and puts its failure in "error", so both are asserted before
  // "available" is read.
  ASSERT_EQ(status->at("error"), nullptr) << testing::read_file(data_dir() / "pelta.log");
  EXPECT_EQ(status->at("available").at("version"), "2.0.0");

  auto installed = Call("install_update");
  ASSERT_TRUE(installed.ok()) << installed.message()
                              << testing::read_file(data_dir() / "pelta.log");
  ExpectInstalled("2.0.0");
  const auto progress = fakes().shell.events_named("update-progress");
  ASSERT_FALSE(progress.empty());
  // The payload is compared as text, so the order of its keys counts too. When the server
  // announces the length, "downloaded" and "total" end up equal.
  EXPECT_EQ(progress.back().payload_json, R"({"downloaded":)" + std::to_string(size) +
                                              R"(,"total":)" + std::to_string(size) + "}");
  EXPECT_EQ(LogCount("installing update 2.0.0"), 1);
}

// The manifest's URL asks the server for a redirect and then a response without a length, while
// the archive itself stays at releases/pelta.tar.gz. The legacy flag also covers the other kind of
// minisign signature.
TEST_F(UpdateFlowTest, LegacySignedReleaseThroughARedirectWithoutLengthInstalls) {
  Publish("1.1.0", /*legacy=*/true, "redirect/nolength/releases/pelta.tar.gz");
  MakeUpdates();
  ASSERT_EQ(Call("check_for_updates")->at("available").at("version"), "1.1.0");
  auto installed = Call("install_update");
  ASSERT_TRUE(installed.ok()) << testing::read_file(data_dir() / "pelta.log");
  ExpectInstalled("1.1.0");
  const auto progress = fakes().shell.events_named("update-progress");
  ASSERT_FALSE(progress.empty());
  // Without an announced length the total stays null up to the last event, instead of being filled
  // in with the bytes received.
  EXPECT_NE(progress.back().payload_json.find(R"("total":null)"), std::string::npos);
}

// Each case arranges one bad release, then runs the check and, where the check should pass, the
// install. The installation must stay as it was, nothing may restart, and the log must give the
// expected reason.
TEST_F(UpdateFlowTest, BadReleasesAreRefusedAndChangeNothing) {
  testing::MinisignKey other_key;
  // These are filled in by a case but declared out here, because the server has to stay up after
  // arrange() returns, until the check has contacted it.
  std::unique_ptr<testing::TestCertificates> other_certs;
  std::unique_ptr<testing::HttpsServer> other_server;
  const std::string archive_url = server_.url("releases/pelta.tar.gz");
  // Signs whatever entries it is given, so a refusal has to come from looking at the archive's
  // contents and not from the signature.
  auto publish_entries = [&](std::vector<TarEntry> entries) {
    const auto archive = WriteArchive(entries);
    WriteManifest("2.0.0", archive_url, key_.sign(archive, false, comment("2.0.0")));
  };
  // A correctly signed archive of 2.0.0 whose signature carries `trusted`.
  auto publish_signed_as = [&](const std::string& trusted) {
    // The manifest says 2.0.0 whatever `trusted` says. A comment naming 1.5.0 is therefore validly
    // signed and still disagrees with the version on offer.
    const auto archive = WriteArchive(release_entries("2.0.0"));
    WriteManifest("2.0.0", archive_url, key_.sign(archive, false, trusted));
  };
  // Adds one entry to an otherwise good release, which leaves that entry as the only reason to
  // refuse it.
  auto with_extra = [](TarEntry extra) {
    auto entries = release_entries("2.0.0");
    entries.push_back(std::move(extra));
    return entries;
  };

  struct Case {
    const char* name;
    std::function<void()> arrange;
    // True when the check itself must fail. False means that the check must offer the release and
    // only the install refuses it; this picks the log prefix and the messages expected below.
    bool fails_at_check;
    std::string log;  // the component's reason, as logged
  };
  // The lambdas run later, in this order, and files they write to the site stay there for the
  // cases after them. A case that needs a certain manifest or archive has to write it itself.
  const std::vector<Case> cases = {
      {"manifest not JSON",
       [&] { write_file(site_.path() / "updates/latest.json", "<html>maintenance</html>"); }, true,
       "the manifest is not JSON"},
      {"manifest without the platform",
       [&] {
         write_file(site_.path() / "updates/latest.json",
                    R"({"version":"2.0.0","platforms":{"windows-x86_64":{"url":"https://x/a",)"
                    R"("signature":"c2ln"}}})");
       },
       true, "the manifest has no entry for " + std::string(kPlatformKey)},
      {"manifest over the size cap",
       [&] { WriteManifest("2.0.0", archive_url, std::string(kMaxManifestBytes, 'A')); }, true,
       "response larger than 65536 bytes"},
      {"manifest HTTP error", [&] { endpoint_ = server_.url("status/503"); }, true,
       "Manifest request failed with status: 503"},
      {"manifest redirected to plain HTTP",
       [&] { endpoint_ = server_.url("redirect-http/updates/latest.json"); }, true, "http"},
      {"certificate the system does not trust",
       [&] {
         // Both servers share one site folder, so the release is good and only the certificate is
         // at fault: http_ trusts the CA of certs_ alone.
         other_certs = std::make_unique<testing::TestCertificates>("Untrusted CA");
         other_server = std::make_unique<testing::HttpsServer>(*other_certs, site_.path());
         Publish("2.0.0", false, "releases/pelta.tar.gz");
         endpoint_ = other_server->url("updates/latest.json");
       },
       true, "SSL certificate problem"},
      {"tampered byte",
       [&] {
         Publish("2.0.0", false, "releases/pelta.tar.gz");
         auto bytes = testing::read_file(site_.path() / "releases/pelta.tar.gz");
         // Flipping one bit after signing keeps the size the same, so nothing but the signature
         // can notice the change.
         bytes[bytes.size() / 2] ^= 0x01;
         write_file(site_.path() / "releases/pelta.tar.gz", bytes);
       },
       false, "the signature does not match the file"},
      {"signed by another key",
       [&] {
         const auto archive = WriteArchive(release_entries("2.0.0"));
         WriteManifest("2.0.0", archive_url, other_key.sign(archive, true, comment("2.0.0")));
       },
       false, "the signature was made by another key"},
      {"tampered trusted comment",
       [&] {
         const auto archive = WriteArchive(release_entries("2.0.0"));
         std::string file = key_.signature_file(archive, false, comment("2.0.0"));
         // Both strings are 11 characters long, so only the comment's text changes. Minisign signs
         // the trusted comment as well, which is how the edit is found although the archive is
         // intact.
         file.replace(file.find("pelta 2.0.0"), 11, "pelta 9.9.9");
         WriteManifest("2.0.0", archive_url, testing::base64(file));
       },
       false, "the signature's trusted comment was changed"},
      {"malformed signature",
       [&] {
         WriteArchive(release_entries("2.0.0"));
         // A minisign signature file has four lines; this one stops after two.
         WriteManifest("2.0.0", archive_url, testing::base64("untrusted comment: x\nRWQ=\n"));
       },
       false, "the signature is not a minisign signature file"},
      {"malformed configured key",
       [&] {
         Publish("2.0.0", false, "releases/pelta.tar.gz");
         // The check still succeeds with this key, because the key is first needed when the
         // install verifies the signature.
         public_key_ = std::string(kPublicKeyTextChars, 'A');
       },
       false, "the configured public key is unusable"},
      {"old signed release under a new version", [&] { publish_signed_as(comment("1.5.0")); },
       false, "the signature's trusted comment is \"pelta 1.5.0"},
      {"release signed for another platform",
       [&] { publish_signed_as("pelta 2.0.0 windows-x86_64"); }, false,
       "the signature's trusted comment is \"pelta 2.0.0 windows-x86_64\""},
      {"signature without the release in its comment", [&] { publish_signed_as("pelta release"); },
       false, "the signature's trusted comment is \"pelta release\", not \"" + comment("2.0.0")},
      {"archive carrying the updater's own files",
       [&] {
         publish_entries(with_extra({"./share/pelta/installed-version", AE_IFREG, "0.0.1\n"}));
       },
       false, "the archive holds the updater's own files"},
      {"manifest with an endless error page",
       [&] { endpoint_ = server_.url("endless-status/500"); }, true,
       "Manifest request failed with status: 500"},
      {"download HTTP error",
       [&] {
         const auto archive = WriteArchive(release_entries("2.0.0"));
         // The signature belongs to a real archive, but the URL answers 404, so the install fails
         // at the transfer.
         WriteManifest("2.0.0", server_.url("status/404"),
                       key_.sign(archive, false, comment("2.0.0")));
       },
       false, "Download request failed with status: 404"},
      {"truncated download", [&] { Publish("2.0.0", false, "truncate/releases/pelta.tar.gz"); },
       false, "transfer closed"},
      {"download redirected to plain HTTP",
       [&] { Publish("2.0.0", false, "redirect-http/releases/pelta.tar.gz"); }, false, "http"},
      {"absolute path in the archive",
       [&] {
         publish_entries(with_extra({"/tmp/pelta-update-test-absolute", AE_IFREG, "x"}));
       },
       false, "has a path outside its folder"},
      {"dot-dot in the archive",
       [&] {
         // From bin, the first ".." returns to the top of the tree and the second one leaves it.
         publish_entries(with_extra({"./bin/../../escaped", AE_IFREG, "x"}));
       },
       false, "has a path outside its folder"},
      {"link outside the staging folder",
       [&] {
         // A link target is resolved from the link's own folder: from lib, the first ".." is the
         // top of the tree and the second is already outside.
         publish_entries(with_extra({"./lib/evil", AE_IFLNK, "", "../../../etc/passwd"}));
       },
       false, "has a link pointing outside its folder"},
      {"device file",
       [&] {
         publish_entries(with_extra({"./lib/null", AE_IFCHR}));
       },
       false, "has a device, pipe or socket entry"},
      {"archive without the program",
       [&] {
         auto entries = release_entries("2.0.0");
         // Index 2 is "./bin/pelta", after "./" and "./bin/". Reordering release_entries would
         // make this drop another entry.
         entries.erase(entries.begin() + 2);
         publish_entries(entries);
       },
       false, "the archive is not an installed Pelta tree"},
  };

  // Taken once for all cases, so the installation must still match its first state after the last
  // of them.
  const auto before = testing::tree_snapshot(root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case set. The order matters: defaults first, then arrange(), then
    // MakeUpdates(), which builds the updater's configuration from both fields.
    endpoint_ = server_.url("updates/latest.json");
    public_key_ = key_.public_key_text();
    c.arrange();
    MakeUpdates();
    const std::string prefix =
        c.fails_at_check ? "update check failed: " : "update install failed: ";
    // The log grows through all cases, so each one is measured by the one line it adds.
    const int logged_before = LogCount(prefix);

    auto checked = Call("check_for_updates");
    ASSERT_TRUE(checked.ok());
    if (c.fails_at_check) {
      EXPECT_EQ(checked->at("error"), kCheckFailedMessage);
      EXPECT_EQ(checked->at("available"), nullptr);
    } else {
      // Without an offer the install would fail for having nothing to install, and the case would
      // not reach the refusal it is about.
      ASSERT_EQ(checked->at("error"), nullptr) << testing::read_file(data_dir() / "pelta.log");
      EXPECT_EQ(Call("install_update").message(), kInstallFailedMessage);
      EXPECT_EQ(Call("get_update_status")->at("error"), kInstallFailedStatus);
    }
    EXPECT_EQ(LogCount(prefix), logged_before + 1);
    const std::string log = testing::read_file(data_dir() / "pelta.log");
    // Starts at the last line with this prefix, so a reason logged by an earlier case cannot
    // satisfy this one.
    const std::string last_line = log.substr(log.rfind(prefix));
    EXPECT_NE(last_line.find(c.log), std::string::npos) << last_line;
    EXPECT_EQ(testing::tree_snapshot(root()), before);
    EXPECT_TRUE(restarted_.empty());
  }
  // This path lies outside the installation, where the snapshots would not show it.
  EXPECT_FALSE(std::filesystem::exists("/tmp/pelta-update-test-absolute"));
}

}  // namespace
}  // namespace pelta::updates
