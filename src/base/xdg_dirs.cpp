// The user's home and XDG base folders from the environment.
#include "base/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace pelta {
namespace {

// An absolute path from `variable`, or none when unset, empty or relative.
std::optional<std::filesystem::path> absolute_variable(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// The XDG folder in `variable`, else `fallback` under the home folder.
std::optional<std::filesystem::path> xdg_folder(const char* variable,
                                                const std::filesystem::path& fallback) {
  if (auto configured = absolute_variable(variable)) return configured;
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / fallback;
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
  if (auto home = absolute_variable("HOME")) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_data_home() {
  return xdg_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

std::optional<std::filesystem::path> xdg_config_home() {
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

}  // namespace pelta
