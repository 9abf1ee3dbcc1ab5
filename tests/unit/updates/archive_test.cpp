// Strict unpacking of release archives and the file-by-file swap.
#include <gtest/gtest.h>
#include <unistd.h>

#include "release_tools.h"
#include "updates/archive_unpack.h"
#include "updates/install_swap.h"

namespace pelta::updates {
namespace {

using testing::read_file;
using testing::TarEntry;
using testing::TempDir;
using testing::tree_snapshot;
using testing::write_tar_gz;

// Unpacks the archive file at `path` (its bytes, as the updater does).
Result<std::vector<UnpackedEntry>> unpack_file(const std::filesystem::path& path,
                                               const std::filesystem::path& tree,
                                               unsigned umask = 0) {
  // The whole archive is read into memory first. With the default umask of 0 the stored permission
  // bits are kept, apart from set-id bits.
  return unpack_release(read_file(path), tree, umask);
}

// The files and links of `entries` as a swap plan's paths.
std::vector<SwapStep> plan(const std::vector<UnpackedEntry>& entries,
                           const std::filesystem::path& root) {
  auto steps = plan_swap(entries, root);
  EXPECT_TRUE(steps.ok()) << steps.message();
  // An empty plan after a failure lets the caller go on; the EXPECT_ above has already marked the
  // test as failed.
  return steps.ok() ? *steps : std::vector<SwapStep>{};
}

// Unpack() packs the entries into archive_ and unpacks them into tree_; the swap tests then move
// tree_ into a second temporary folder that plays the installation. dir_ has to stay the first
// member, because archive_ and tree_ are built from its path, and tree_ creates its folder while
// it is initialized.
class ArchiveTest : public ::testing::Test {
 protected:
  Result<std::vector<UnpackedEntry>> Unpack(const std::vector<TarEntry>& entries,
                                            unsigned umask = 0) {
    write_tar_gz(archive_, entries);
    return unpack_file(archive_, tree_, umask);
  }

  TempDir dir_;
  std::filesystem::path archive_ = dir_.path() / "release.tar.gz";
  std::filesystem::path tree_ = [this] {
    std::filesystem::create_directory(dir_.path() / "tree");
    return dir_.path() / "tree";
  }();
};

TEST_F(ArchiveTest, UnpacksFoldersFilesAndInsideLinks) {
  auto entries = Unpack({
      {"./", AE_IFDIR},
      {"./bin/", AE_IFDIR},
      {"./bin/pelta", AE_IFREG, "#!/bin/sh\n", "", 04755},
      {"lib/libx.so.1", AE_IFREG, "elf"},  // parent folder implied
      {"lib/libx.so", AE_IFLNK, "", "libx.so.1"},
      {"share/doc/readme", AE_IFLNK, "", "../../lib/libx.so"},
  });
  ASSERT_TRUE(entries.ok()) << entries.message();
  EXPECT_EQ(read_file(tree_ / "bin/pelta"), "#!/bin/sh\n");
  EXPECT_EQ(std::filesystem::status(tree_ / "bin/pelta").permissions(),
            std::filesystem::perms(0755));  // no set-id bit
  // Read through two links: readme leads to lib/libx.so and that to libx.so.1.
  EXPECT_EQ(read_file(tree_ / "share/doc/readme"), "elf");
  std::vector<std::string> paths;
  for (const auto& entry : *entries) paths.push_back(entry.path.string());
  // Folders that are just implied are listed too, each before its contents, so a swap can create
  // them in this order. The ./ entry and the ./ prefixes are gone.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"bin", "bin/pelta", "lib", "lib/libx.so.1", "lib/libx.so",
                                      "share", "share/doc", "share/doc/readme"}));
}

TEST_F(ArchiveTest, RefusesEntriesThatLeaveTheFolder) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
  };
  // For the link chain, sub/up points to the tree itself. The target up/.. of sub/out looks as if
  // it stayed in sub, but following up first ends above the tree, so comparing names alone would
  // miss it. For a/l, b goes down one folder and three .. go up from there, ending one above the
  // tree.
  const std::vector<Case> cases = {
      {"absolute path", {{"/etc/pelta-owned", AE_IFREG, "x"}}},
      {"dot-dot", {{"bin/../../outside", AE_IFREG, "x"}}},
      {"dot-dot first", {{"../outside", AE_IFREG, "x"}}},
      {"absolute link", {{"bin/sh", AE_IFLNK, "", "/bin/sh"}}},
      {"link above the folder", {{"bin/up", AE_IFLNK, "", "../../x"}}},
      {"link climbing after a name", {{"a/l", AE_IFLNK, "", "b/../../../x"}}},
      {"link chain out",
       {{"sub/", AE_IFDIR}, {"sub/up", AE_IFLNK, "", ".."}, {"sub/out", AE_IFLNK, "", "up/.."}}},
      {"write through a link", {{"lib", AE_IFLNK, "", "."}, {"lib/x", AE_IFREG, "x"}}},
      {"hard link", {{"a", AE_IFREG, "x"}, {"b", AE_IFREG, "", "a", 0644, true}}},
      {"character device", {{"dev/null", AE_IFCHR}}},
      {"fifo", {{"pipe", AE_IFIFO}}},
      {"same path twice", {{"a", AE_IFREG, "1"}, {"a", AE_IFREG, "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto tree = dir.path() / "tree";
    std::filesystem::create_directory(tree);
    write_tar_gz(dir.path() / "a.tar.gz", c.entries);
    EXPECT_FALSE(unpack_file(dir.path() / "a.tar.gz", tree).ok());
    // Where ../outside and bin/../../outside would land: beside tree, within the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside"));
  }
}

TEST_F(ArchiveTest, RefusesDamagedArchives) {
  write_tar_gz(archive_, {{"bin/pelta", AE_IFREG, std::string(50'000, 'p')}});
  std::string bytes = read_file(archive_);
  // Half of a valid archive still begins correctly, so the damage shows later than in the plain
  // text below.
  testing::write_file(archive_, bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(unpack_file(archive_, tree_).ok());
  testing::write_file(dir_.path() / "plain", "not an archive");
  EXPECT_FALSE(unpack_file(dir_.path() / "plain", tree_).ok());
}

TEST_F(ArchiveTest, SwapReplacesFilesAndKeepsOthers) {
  TempDir install;
  const auto root = install.path();
  std::filesystem::create_directories(root / "bin");
  testing::write_file(root / "bin/pelta", "old program");
  testing::write_file(root / "bin/extra", "kept");
  auto entries = Unpack({{"bin/pelta", AE_IFREG, "new program", "", 0755},
                         {"share/pelta/data", AE_IFREG, "new data"},
                         {"lib/l", AE_IFLNK, "", "../bin/pelta"}});
  ASSERT_TRUE(entries.ok());
  // Takes the old files that the swap replaces; it is created before the call.
  const auto kept = dir_.path() / "kept";
  std::filesystem::create_directory(kept);
  ASSERT_TRUE(swap_into_installation(tree_, plan(*entries, root), root, kept).ok());
  EXPECT_EQ(read_file(root / "bin/pelta"), "new program");
  EXPECT_EQ(read_file(root / "bin/extra"), "kept");
  EXPECT_EQ(read_file(root / "share/pelta/data"), "new data");
  // Read through the link, which now leads to the installation's own bin/pelta.
  EXPECT_EQ(read_file(root / "lib/l"), "new program");
}

TEST_F(ArchiveTest, SwapRefusesAFolderWhereAFileGoesBeforeChangingAnything) {
  TempDir install;
  const auto root = install.path();
  std::filesystem::create_directories(root / "bin/pelta");  // a folder in the way
  testing::write_file(root / "a", "old a");
  auto entries = Unpack({{"a", AE_IFREG, "new a"}, {"bin/pelta", AE_IFREG, "new"}});
  ASSERT_TRUE(entries.ok());
  // The conflict is found while planning, before swap_into_installation gets to move a.
  EXPECT_FALSE(plan_swap(*entries, root).ok());
  // And a file where a folder goes.
  std::filesystem::remove_all(root / "bin");
  testing::write_file(root / "bin", "a file");
  EXPECT_FALSE(plan_swap(*entries, root).ok());
}

TEST_F(ArchiveTest, SwapPutsBackWhatItReplacedWhenARenameFails) {
  TempDir install;
  const auto root = install.path();
  testing::write_file(root / "a", "old a");
  testing::write_file(root / "b", "old b");
  auto entries = Unpack({{"a", AE_IFREG, "new a"}, {"b", AE_IFREG, "new b"}});
  ASSERT_TRUE(entries.ok());
  // The second file vanishes from staging, so its rename fails.
  std::filesystem::remove(tree_ / "b");
  const auto before = tree_snapshot(root);
  const auto kept = dir_.path() / "kept";
  std::filesystem::create_directory(kept);
  EXPECT_FALSE(swap_into_installation(tree_, plan(*entries, root), root, kept).ok());
  EXPECT_EQ(tree_snapshot(root), before);
}

TEST_F(ArchiveTest, FileModesFollowTheUmask) {
  // Bits set in the umask are taken away: 0777 becomes 0750 and 0666 becomes 0640.
  const unsigned umask = 027;
  auto entries =
      Unpack({{"bin/pelta", AE_IFREG, "p", "", 0777}, {"notes", AE_IFREG, "n", "", 0666}}, umask);
  ASSERT_TRUE(entries.ok()) << entries.message();
  EXPECT_EQ(std::filesystem::status(tree_ / "bin/pelta").permissions(),
            std::filesystem::perms(0750));
  EXPECT_EQ(std::filesystem::status(tree_ / "notes").permissions(), std::filesystem::perms(0640));
}

// A swap cut short after any number of steps (a crash, a power loss), and
// also between keeping an old file and moving the new one in, is put back
// whole by undoing the full plan, as the journal's recovery does.
TEST_F(ArchiveTest, UndoPutsBackASwapCutShortAtAnyStep) {
  auto entries = Unpack({{"bin/pelta", AE_IFREG, "new program", "", 0755},
                         {"bin/helper", AE_IFREG, "new helper", "", 0755},
                         {"share/pelta/data", AE_IFREG, "new data"},
                         {"lib/l", AE_IFLNK, "", "../bin/pelta"}});
  ASSERT_TRUE(entries.ok());
  const auto pristine_tree = tree_snapshot(tree_);
  // Round 0 stops between two steps; round 1 also keeps the old file of the next step, without
  // moving the new one in.
  for (int cut_between_link_and_rename = 0; cut_between_link_and_rename < 2;
       ++cut_between_link_and_rename) {
    // No end condition: the number of steps is known only after planning inside the loop, and the
    // break at the end lets the full plan run as well.
    for (std::size_t done = 0;; ++done) {
      SCOPED_TRACE("steps done: " + std::to_string(done) +
                   (cut_between_link_and_rename ? " and the next one's old file kept" : ""));
      TempDir install;
      const auto root = install.path();
      std::filesystem::create_directories(root / "bin");
      testing::write_file(root / "bin/pelta", "old program");
      testing::write_file(root / "bin/own", "the user's file");
      // A fresh copy of the unpacked tree for each run.
      TempDir staging;
      // The swap moves files out of its staging tree, so a run can't reuse it. copy_symlinks keeps
      // lib/l a link; otherwise its target's content would be copied.
      std::filesystem::copy(
          tree_, staging.path() / "tree",
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
      const auto tree = staging.path() / "tree";
      const auto kept = staging.path() / "kept";
      std::filesystem::create_directory(kept);
      const auto steps = plan(*entries, root);
      ASSERT_LE(done, steps.size());
      const auto before = tree_snapshot(root);

      const std::vector<SwapStep> prefix(steps.begin(), steps.begin() + done);
      ASSERT_TRUE(swap_into_installation(tree, prefix, root, kept).ok());
      // kept is set just for a step that replaces an old file, here bin/pelta; its number is the
      // file's name in the kept folder.
      if (cut_between_link_and_rename && done < steps.size() && steps[done].kept) {
        // A hard link leaves the old file in place under a second name, which is the state just
        // before the new file is renamed over it.
        ASSERT_EQ(::link((root / steps[done].path).c_str(),
                         (kept / std::to_string(*steps[done].kept)).c_str()),
                  0);
      }
      // Gets all the steps, not the prefix, so it must cope with steps that never ran.
      undo_swap(tree, steps, root, kept);
      EXPECT_EQ(tree_snapshot(root), before);
      // Undoing twice (a crash during recovery) changes nothing more.
      undo_swap(tree, steps, root, kept);
      EXPECT_EQ(tree_snapshot(root), before);
      if (done == steps.size()) break;
    }
  }
  EXPECT_EQ(tree_snapshot(tree_), pristine_tree);
}

}  // namespace
}  // namespace pelta::updates
