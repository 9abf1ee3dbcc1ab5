// What counts as an installation Pelta may update in place: a tree made by
// `cmake --install` (it holds the marker file below), in a folder the user
// can write, outside a Flatpak sandbox. A build tree, a system package and a
// sandbox are "packaged": their updates come from elsewhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pelta::updates {

// Written by the install step, relative to the installation prefix. Release
// archives hold it too, so an updated tree stays updatable.
inline constexpr std::string_view kInstallMarker = "share/pelta/updatable-installation";
// The program started after an update, relative to the prefix.
inline constexpr std::string_view kProgramPath = "bin/pelta";

struct Installation {
  std::filesystem::path root;  // the installation prefix
};

// The installation that holds `executable` (for example /proc/self/exe,
// resolved): its parent folder must be "bin" directly under a prefix with
// the marker file, and the prefix, its "bin" and the marker's folder must be
// writable by this user. None inside a Flatpak sandbox.
std::optional<Installation> find_installation(const std::filesystem::path& executable);

// The running program's own file (/proc/self/exe), or empty.
std::filesystem::path running_executable();

}  // namespace pelta::updates
