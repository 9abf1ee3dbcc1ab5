// Strict unpacking of a release archive (.tar.gz of an installed tree) into
// a fresh staging folder. Only folders, regular files and symbolic links
// that stay inside the folder are accepted; absolute paths, "..", links
// leading outside, hard links and device files refuse the whole archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pelta::updates {

// Refuse archives that unpack to more than this or hold more entries.
inline constexpr std::uint64_t kMaxUnpackedBytes = 1024ull * 1024 * 1024;
inline constexpr std::size_t kMaxArchiveEntries = 20'000;

struct UnpackedEntry {
  enum class Kind { kFolder, kFile, kLink };
  Kind kind = Kind::kFile;
  std::filesystem::path path;  // relative, normalised ("bin/pelta")
};

// Unpacks the archive held in `archive` (the very bytes whose signature
// was checked) into `folder`, which must exist and be empty. Files keep
// their permission bits without set-id bits and without the bits of
// `umask` (as any file this user creates), and are flushed to disk.
// Returns the entries in archive order.
Result<std::vector<UnpackedEntry>> unpack_release(std::string_view archive,
                                                  const std::filesystem::path& folder,
                                                  unsigned umask);

}  // namespace pelta::updates
