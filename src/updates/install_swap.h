// Moves an unpacked release from its staging folder into the installation,
// one rename per file, so every file of the installation is at any moment
// either the old one or the new one, never a part of either. The swap is
// planned first, so that a journal can hold the plan and a later start can
// undo a swap that a crash or power loss cut short.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.h"
#include "updates/archive_unpack.h"

namespace pelta::updates {

// One step of a swap.
struct SwapStep {
  enum class Kind {
    kFile,       // a file or link moved from the tree into the installation
    kNewFolder,  // a folder the installation did not have
  };
  Kind kind = Kind::kFile;
  std::filesystem::path path;       // relative to the tree and the installation
  std::optional<std::size_t> kept;  // the replaced file's name in the backup folder
  bool operator==(const SwapStep&) const = default;
};

// The steps that put `entries` into `root`: folders the installation lacks
// are created, each file or link replaces the one in place (which is kept
// under the next free number) or is added. Refuses what would fail
// half-way: a folder where a file goes or a file where a folder goes.
Result<std::vector<SwapStep>> plan_swap(const std::vector<UnpackedEntry>& entries,
                                        const std::filesystem::path& root);

// Runs `steps`, moving files from `tree` into `root`; replaced files are
// kept as hard links in `backup` (an empty folder on the same file
// system). If a step fails, everything is put back before the error is
// returned. Files of the installation the release does not hold are left
// alone.
Status swap_into_installation(const std::filesystem::path& tree, const std::vector<SwapStep>& steps,
                              const std::filesystem::path& root,
                              const std::filesystem::path& backup);

// Puts back what any prefix of `steps` changed, in reverse order: a kept
// file returns to its place, an added file that left the tree is removed,
// and added folders are removed when empty. Safe to run on a swap that was
// cut short at any point, and again after it was itself cut short.
void undo_swap(const std::filesystem::path& tree, const std::vector<SwapStep>& steps,
               const std::filesystem::path& root, const std::filesystem::path& backup);

}  // namespace pelta::updates
