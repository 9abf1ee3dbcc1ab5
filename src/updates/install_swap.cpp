// The planned file-by-file swap and its undo.
#include "updates/install_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace pelta::updates {
namespace {

constexpr mode_t kFolderMode = 0755;

enum class Existing { kNone, kFolder, kOther };

Existing existing(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Existing::kNone;
  return S_ISDIR(info.st_mode) ? Existing::kFolder : Existing::kOther;
}

std::filesystem::path kept_path(const std::filesystem::path& backup, std::size_t index) {
  return backup / std::to_string(index);
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<std::vector<SwapStep>> plan_swap(const std::vector<UnpackedEntry>& entries,
                                        const std::filesystem::path& root) {
  std::vector<SwapStep> steps;
  std::size_t kept_count = 0;
  for (const auto& entry : entries) {
    const Existing now = existing(root / entry.path);
    if (entry.kind == UnpackedEntry::Kind::kFolder) {
      if (now == Existing::kOther) {
        return MakeError("the installation has a file where the update has a folder: " +
                         entry.path.string());
      }
      if (now == Existing::kNone) steps.push_back({SwapStep::Kind::kNewFolder, entry.path, {}});
      continue;
    }
    if (now == Existing::kFolder) {
      return MakeError("the installation has a folder where the update has a file: " +
                       entry.path.string());
    }
    SwapStep step{SwapStep::Kind::kFile, entry.path, {}};
    if (now == Existing::kOther) step.kept = kept_count++;
    steps.push_back(std::move(step));
  }
  return steps;
}

Status swap_into_installation(const std::filesystem::path& tree, const std::vector<SwapStep>& steps,
                              const std::filesystem::path& root,
                              const std::filesystem::path& backup) {
  std::set<std::filesystem::path> touched_folders{root};
  for (const auto& step : steps) {
    const auto target = root / step.path;
    touched_folders.insert(target.parent_path());
    if (step.kind == SwapStep::Kind::kNewFolder) {
      if (::mkdir(target.c_str(), kFolderMode) != 0) {
        undo_swap(tree, steps, root, backup);
        return MakeError("couldn't create " + target.string());
      }
      continue;
    }
    if (step.kept && ::link(target.c_str(), kept_path(backup, *step.kept).c_str()) != 0) {
      undo_swap(tree, steps, root, backup);
      return MakeError("couldn't keep the old " + target.string());
    }
    if (::rename((tree / step.path).c_str(), target.c_str()) != 0) {
      undo_swap(tree, steps, root, backup);
      return MakeError("couldn't replace " + target.string());
    }
  }
  for (const auto& folder : touched_folders) sync_folder(folder);
  return {};
}

void undo_swap(const std::filesystem::path& tree, const std::vector<SwapStep>& steps,
               const std::filesystem::path& root, const std::filesystem::path& backup) {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const auto target = root / it->path;
    if (it->kind == SwapStep::Kind::kNewFolder) {
      ::rmdir(target.c_str());  // fails, harmlessly, while it holds anything
    } else if (it->kept) {
      // The kept link exists once the step began. Renaming it over the
      // target restores the old file; when the target still is the old
      // file (same inode) rename does nothing and the link stays in the
      // backup, which is removed with the staging folder.
      const auto kept = kept_path(backup, *it->kept);
      if (existing(kept) != Existing::kNone) ::rename(kept.c_str(), target.c_str());
    } else if (existing(tree / it->path) == Existing::kNone) {
      // An added file that has left the tree is in the installation.
      ::unlink(target.c_str());
    }
  }
  sync_folder(root);
}

}  // namespace pelta::updates
