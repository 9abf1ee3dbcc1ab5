// The install journal and the recovery that a start or the next install
// runs: a swap cut short is undone, a completed one is finished, and a
// journal that can't be trusted stops everything without touching files.
#include "updates/install_journal.h"

#include <gtest/gtest.h>

#include "release_tools.h"
#include "updates/installation_state.h"

namespace pelta::updates {
namespace {

using testing::read_file;
using testing::TarEntry;
using testing::TempDir;
using testing::tree_snapshot;
using testing::write_file;

// SetUp() builds an installation with one old program. Stage() prepares an install but neither
// writes the journal nor moves a file into place, so a test picks how far the install got before
// it calls recover_interrupted_install().
class InstallJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root() / "bin");
    std::filesystem::create_directories(root() / "share/pelta");
    write_file(root() / "bin/pelta", "old program");
    write_file(root() / "share/pelta/updatable-installation", "marker");
  }

  std::filesystem::path root() const { return install_.path(); }

  // Unpacks a release into a staging folder of the installation and plans
  // its swap; returns the journal an install would write.
  InstallJournal Stage(const std::string& version) {
    // The prefix matters: recovery takes folders that carry it as staging and removes leftovers.
    // The folder lies inside the installation, so files can be renamed into place.
    const auto staging = root() / (std::string(kStagingPrefix) + "test");
    std::filesystem::create_directories(staging / "tree");
    std::filesystem::create_directories(staging / "kept");
    const auto archive = archive_dir_.path() / "r.tar.gz";
    // One file replaces an old one and one needs a new folder, so the plan has both a kept file
    // and a new folder to undo.
    testing::write_tar_gz(archive, {{"bin/pelta", AE_IFREG, "new program", "", 0755},
                                    {"lib/libnew.so", AE_IFREG, "new library"}});
    auto entries = unpack_release(read_file(archive), staging / "tree", 022);
    EXPECT_TRUE(entries.ok()) << entries.message();
    auto steps = plan_swap(*entries, root());
    EXPECT_TRUE(steps.ok());
    // The journal holds the bare folder name, not a path.
    return {InstallJournal::Phase::kSwapping, version, staging.filename().string(), *steps};
  }

  std::filesystem::path staging() const { return root() / (std::string(kStagingPrefix) + "test"); }

  TempDir install_;
  TempDir archive_dir_;
};

TEST_F(InstallJournalTest, RoundTripsAnyPathBytes) {
  // The newline, spaces and dash test the format: fields end in zero bytes, which no path can
  // contain, and a lone dash in the number field means nothing was kept.
  const InstallJournal journal{InstallJournal::Phase::kSwapped,
                               "2.0.0",
                               ".pelta-update-Ab12Cd",
                               {{SwapStep::Kind::kNewFolder, "lib", std::nullopt},
                                {SwapStep::Kind::kFile, "lib/line\nbreak -", std::nullopt},
                                {SwapStep::Kind::kFile, "bin/pelta", 3}}};
  ASSERT_TRUE(write_journal(root(), journal).ok());
  auto read = read_journal(root());
  ASSERT_TRUE(read.ok()) << read.message();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, journal);
}

TEST_F(InstallJournalTest, NothingToRecoverIsQuiet) {
  std::filesystem::create_directories(root() / (std::string(kStagingPrefix) + "left"));
  auto recovered = recover_interrupted_install(root());
  ASSERT_TRUE(recovered.ok());
  // An empty message means that there was no install to undo or finish.
  EXPECT_EQ(*recovered, "");
  // A staging folder without a journal is a leftover: removed.
  EXPECT_FALSE(std::filesystem::exists(root() / (std::string(kStagingPrefix) + "left")));
}

TEST_F(InstallJournalTest, SwapCutShortIsUndone) {
  // Taken before Stage(), so the comparison at the end also requires the staging folder and the
  // journal to be gone.
  const auto before = tree_snapshot(root());
  auto journal = Stage("2.0.0");
  ASSERT_TRUE(write_journal(root(), journal).ok());
  // The power went after the first file moved.
  ASSERT_FALSE(journal.steps.empty());
  // The first step is the program itself, as the read below confirms; the new library is not moved
  // yet.
  const std::vector<SwapStep> first(journal.steps.begin(), journal.steps.begin() + 1);
  ASSERT_TRUE(swap_into_installation(staging() / "tree", first, root(), staging() / "kept").ok());
  EXPECT_EQ(read_file(root() / "bin/pelta"), "new program");

  auto recovered = recover_interrupted_install(root());
  ASSERT_TRUE(recovered.ok()) << recovered.message();
  EXPECT_EQ(*recovered, "undid the interrupted install of 2.0.0");
  EXPECT_EQ(tree_snapshot(root()), before);
  // An undone install must not count as installed.
  EXPECT_EQ(read_installed_version(root()), std::nullopt);
}

TEST_F(InstallJournalTest, CompletedSwapIsFinished) {
  auto journal = Stage("2.0.0");
  ASSERT_TRUE(
      swap_into_installation(staging() / "tree", journal.steps, root(), staging() / "kept").ok());
  // kSwapped is written after the last file has moved. From then on recovery goes forward: it
  // records the version and removes the staging folder and the journal, which is what was left to
  // do.
  journal.phase = InstallJournal::Phase::kSwapped;
  ASSERT_TRUE(write_journal(root(), journal).ok());

  auto recovered = recover_interrupted_install(root());
  ASSERT_TRUE(recovered.ok()) << recovered.message();
  EXPECT_EQ(*recovered, "finished the install of 2.0.0");
  EXPECT_EQ(read_file(root() / "bin/pelta"), "new program");
  EXPECT_EQ(read_file(root() / "lib/libnew.so"), "new library");
  EXPECT_EQ(read_installed_version(root()), "2.0.0");
  EXPECT_FALSE(std::filesystem::exists(staging()));
  EXPECT_FALSE(std::filesystem::exists(root() / kJournalPath));
}

TEST_F(InstallJournalTest, UntrustworthyJournalStopsRecoveryAndTouchesNothing) {
  // The zero is added as a char, because a string literal is read only up to its first zero. After
  // the header come phase, version and staging name, then three fields a step: kind, kept number
  // or dash, and path.
  const std::string header = std::string("pelta-update-journal-1") + '\0';
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not a journal", "hello"},
      {"cut short", header + "swapping" + '\0' + "2.0.0"},
      {"unknown phase", header + "undoing" + '\0' + "2.0.0" + '\0' + ".pelta-update-x" + '\0'},
      {"staging outside", header + "swapping" + '\0' + "2.0.0" + '\0' + "../elsewhere" + '\0'},
      {"step climbing out", header + "swapping" + '\0' + "2.0.0" + '\0' + ".pelta-update-x" + '\0' +
                                "F" + '\0' + "-" + '\0' + "../../etc/passwd" + '\0'},
      {"absolute step", header + "swapping" + '\0' + "2.0.0" + '\0' + ".pelta-update-x" + '\0' +
                            "F" + '\0' + "0" + '\0' + "/etc/passwd" + '\0'},
      {"bad kept number", header + "swapping" + '\0' + "2.0.0" + '\0' + ".pelta-update-x" + '\0' +
                              "F" + '\0' + "1x" + '\0' + "bin/pelta" + '\0'},
  };
  // The staging folder that several of the journals name. It exists, so its absence can't cause
  // the refusal, and its removal would show in the snapshot.
  std::filesystem::create_directories(root() / (std::string(kStagingPrefix) + "x"));
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    write_file(root() / kJournalPath, text);
    // Taken with the bad journal in place, so that file must stay too.
    const auto before = tree_snapshot(root());
    EXPECT_FALSE(recover_interrupted_install(root()).ok());
    EXPECT_EQ(tree_snapshot(root()), before);
  }
}

TEST_F(InstallJournalTest, InstalledVersionOnlyRises) {
  EXPECT_EQ(read_installed_version(root()), std::nullopt);
  ASSERT_TRUE(record_installed_version(root(), "2.0.0").ok());
  // Recording an older version succeeds but changes nothing: 1.9.0 leaves 2.0.0.
  ASSERT_TRUE(record_installed_version(root(), "1.9.0").ok());
  EXPECT_EQ(read_installed_version(root()), "2.0.0");
  ASSERT_TRUE(record_installed_version(root(), "2.0.1").ok());
  EXPECT_EQ(read_installed_version(root()), "2.0.1");
  EXPECT_FALSE(record_installed_version(root(), "not a version").ok());
}

TEST_F(InstallJournalTest, OneLockPerInstallation) {
  auto first = InstallLock::acquire(root());
  ASSERT_TRUE(first.ok()) << first.message();
  // Another open file description (as another process has) is refused.
  auto second = InstallLock::acquire(root());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.message(), "another update of this installation is running");
  { auto released = std::move(*first); }
  // The block above moved the lock out of first and released it at its end, so it can be taken
  // again.
  EXPECT_TRUE(InstallLock::acquire(root()).ok());
}

}  // namespace
}  // namespace pelta::updates
