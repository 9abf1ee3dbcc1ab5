// The user's home and XDG base folders, read from the environment the way
// the XDG base-directory rules say (relative values are ignored).
#pragma once

#include <filesystem>
#include <optional>

namespace pelta {

// $HOME when it is absolute, else the home folder of the user's passwd
// entry; none when neither is known.
std::optional<std::filesystem::path> home_folder();

// $XDG_DATA_HOME when absolute, else ~/.local/share; none without a home.
std::optional<std::filesystem::path> xdg_data_home();

// $XDG_CONFIG_HOME when absolute, else ~/.config; none without a home.
std::optional<std::filesystem::path> xdg_config_home();

}  // namespace pelta
