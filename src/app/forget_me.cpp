// Removing the user's data folder and launch-at-sign-in entry.
#include "app/forget_me.h"

#include <string>
#include <system_error>

#include "app/data_dir_lock.h"
#include "base/version.h"
#include "base/xdg_dirs.h"

namespace pelta::app {
namespace fs = std::filesystem;
namespace {

bool present(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

Error removal_error(const fs::path& path, const std::error_code& error) {
  return MakeError("couldn't remove " + path.string() + ": " + error.message());
}

}  // namespace

Result<UserTraces> user_traces() {
  const auto data_home = xdg_data_home();
  const auto config_home = xdg_config_home();
  if (!data_home || !config_home) return MakeError("no home folder: nothing to remove");
  return UserTraces{*data_home / kAppIdentifier,
                    *config_home / "autostart" / (std::string(kAppIdentifier) + ".desktop")};
}

std::vector<fs::path> existing_traces(const UserTraces& traces) {
  std::vector<fs::path> found;
  for (const fs::path& path : {traces.data_dir, traces.autostart_entry}) {
    if (present(path)) found.push_back(path);
  }
  return found;
}

Result<std::vector<fs::path>> forget_user(const UserTraces& traces) {
  std::vector<fs::path> removed;
  if (present(traces.data_dir)) {
    // Held until the folder is gone: no Pelta opens the history meanwhile.
    auto alone = DataDirLock::take(traces.data_dir);
    if (!alone.ok()) return alone.error();
    std::error_code error;
    // remove_all does not follow links: a link inside is removed itself.
    fs::remove_all(traces.data_dir, error);
    if (error) return removal_error(traces.data_dir, error);
    removed.push_back(traces.data_dir);
  }
  if (present(traces.autostart_entry)) {
    std::error_code error;
    fs::remove(traces.autostart_entry, error);
    if (error) return removal_error(traces.autostart_entry, error);
    removed.push_back(traces.autostart_entry);
  }
  return removed;
}

}  // namespace pelta::app
