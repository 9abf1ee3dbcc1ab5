// Moves an unpacked release from its staging folder into the installation,
// one rename per file, so every file of the installation is at any moment
// either the old one or the new one, never a part of either.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "updates/archive_unpack.h"

namespace pelta::updates {

// Renames each file and link of `entries` from `tree` into `root`, creating
// missing folders. The replaced files are kept as hard links in `backup`
// (an empty folder on the same file system); if a step fails, the files
// already swapped are put back before the error is returned. Files of the
// installation that the release does not hold are left alone.
Status swap_into_installation(const std::filesystem::path& tree,
                              const std::vector<UnpackedEntry>& entries,
                              const std::filesystem::path& root,
                              const std::filesystem::path& backup);

}  // namespace pelta::updates
