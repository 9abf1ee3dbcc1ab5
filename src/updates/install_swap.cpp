// The file-by-file swap with its undo list.
#include "updates/install_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelta::updates {
namespace {

constexpr mode_t kFolderMode = 0755;

enum class Existing { kNone, kFolder, kOther };

Existing existing(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Existing::kNone;
  return S_ISDIR(info.st_mode) ? Existing::kFolder : Existing::kOther;
}

// One swapped file: where it went and whether an old file was kept.
struct Swapped {
  std::filesystem::path target;
  std::filesystem::path kept;  // empty when nothing was replaced
};

void undo(const std::vector<Swapped>& swapped) {
  for (auto it = swapped.rbegin(); it != swapped.rend(); ++it) {
    if (it->kept.empty()) {
      ::unlink(it->target.c_str());
    } else {
      ::rename(it->kept.c_str(), it->target.c_str());
    }
  }
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status swap_into_installation(const std::filesystem::path& tree,
                              const std::vector<UnpackedEntry>& entries,
                              const std::filesystem::path& root,
                              const std::filesystem::path& backup) {
  // Refuse up front what would fail half-way: a folder where a file goes
  // or a file where a folder goes.
  for (const auto& entry : entries) {
    const Existing now = existing(root / entry.path);
    const bool folder = entry.kind == UnpackedEntry::Kind::kFolder;
    if (now == Existing::kFolder && !folder) {
      return MakeError("the installation has a folder where the update has a file: " +
                       entry.path.string());
    }
    if (now == Existing::kOther && folder) {
      return MakeError("the installation has a file where the update has a folder: " +
                       entry.path.string());
    }
  }

  std::vector<Swapped> swapped;
  std::size_t kept_count = 0;
  for (const auto& entry : entries) {
    const auto target = root / entry.path;
    if (entry.kind == UnpackedEntry::Kind::kFolder) {
      if (existing(target) == Existing::kNone && ::mkdir(target.c_str(), kFolderMode) != 0) {
        undo(swapped);
        return MakeError("couldn't create " + target.string());
      }
      continue;
    }
    Swapped step{target, {}};
    if (existing(target) == Existing::kOther) {
      step.kept = backup / std::to_string(kept_count++);
      if (::link(target.c_str(), step.kept.c_str()) != 0) {
        undo(swapped);
        return MakeError("couldn't keep the old " + target.string());
      }
    }
    if (::rename((tree / entry.path).c_str(), target.c_str()) != 0) {
      if (!step.kept.empty()) ::unlink(step.kept.c_str());
      undo(swapped);
      return MakeError("couldn't replace " + target.string());
    }
    swapped.push_back(std::move(step));
  }
  for (const auto& entry : entries) {
    if (entry.kind == UnpackedEntry::Kind::kFolder) sync_folder(root / entry.path);
  }
  sync_folder(root);
  return {};
}

}  // namespace pelta::updates
