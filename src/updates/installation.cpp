// Recognising an updatable installation from the running program's path.
#include "updates/installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace pelta::updates {
namespace {

// lstat doesn't follow links, so a linked folder is refused. Creating or renaming names in a
// folder needs both write and search permission.
bool writable_folder(const std::filesystem::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool inside_flatpak() { return ::access("/.flatpak-info", F_OK) == 0; }

}  // namespace

std::optional<Installation> find_installation(const std::filesystem::path& executable) {
  if (executable.empty() || inside_flatpak()) return std::nullopt;
  std::error_code error;
  // Links are resolved first, so a link elsewhere to /opt/pelta/bin/pelta still gives the root
  // /opt/pelta.
  const auto program = std::filesystem::canonical(executable, error);
  if (error) return std::nullopt;
  const auto bin = program.parent_path();
  if (bin.filename() != "bin") return std::nullopt;
  const auto root = bin.parent_path();
  const auto marker = root / kInstallMarker;
  if (!regular_file(marker)) return std::nullopt;
  // A swap makes and renames names in the installation's folders, and the journal is written
  // beside the marker.
  if (!writable_folder(root) || !writable_folder(bin) || !writable_folder(marker.parent_path())) {
    return std::nullopt;
  }
  return Installation{root};
}

std::filesystem::path running_executable() {
  std::error_code error;
  // Once the running file has been replaced, Linux adds " (deleted)" to this link's text, a path
  // that canonical normally can't resolve.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace pelta::updates
