// Removing the user's data folder, launch-at-sign-in entry and desktop
// traces.
#include "app/forget_me.h"

#include <string>
#include <system_error>
#include <utility>

#include "app/data_dir_lock.h"
#include "base/version.h"
#include "base/xdg_dirs.h"

namespace pelta::app {
namespace fs = std::filesystem;
namespace {

// Lists and deletes what the program leaves behind for a user: a data folder and an autostart file
// under the XDG folders, and desktop entries reached through callbacks. user_traces builds the set
// that existing_traces lists and forget_user removes. Paths are tested without following links, so
// a dangling link counts as present, while a path whose status can't be read counts as absent.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

Error removal_error(const fs::path& path, const std::error_code& error) {
  return MakeError("couldn't remove " + path.string() + ": " + error.message());
}

}  // namespace

Result<UserTraces> user_traces(std::vector<DesktopTrace> desktop) {
  const auto data_home = xdg_data_home();
  const auto config_home = xdg_config_home();
  if (!data_home || !config_home) return MakeError("no home folder: nothing to remove");
  return UserTraces{*data_home / kAppIdentifier,
                    *config_home / "autostart" / (std::string(kAppIdentifier) + ".desktop"),
                    std::move(desktop)};
}

std::vector<std::string> existing_traces(const UserTraces& traces) {
  std::vector<std::string> found;
  for (const fs::path& path : {traces.data_dir, traces.autostart_entry}) {
    if (present(path)) found.push_back(path.string());
  }
  for (const DesktopTrace& trace : traces.desktop) {
    const Result<bool> there = trace.there();
    // A desktop that can't say is listed as well, because forget_user tries to remove its trace
    // too.
    if (!there.ok() || *there) found.push_back(trace.name);
  }
  return found;
}

Result<ForgetReport> forget_user(const UserTraces& traces) {
  ForgetReport report;
  // Held until everything is gone: no Pelta opens the history or writes
  // its shortcut meanwhile.
  DataDirLock alone;
  if (present(traces.data_dir)) {
    auto taken = DataDirLock::take(traces.data_dir);
    if (!taken.ok()) return taken.error();
    // The lock sits on the open descriptor, not on the path, so it outlasts the folder's deletion
    // and ends when alone is destroyed on return.
    alone = std::move(taken).value();
    std::error_code error;
    // remove_all does not follow links: a link inside is removed itself.
    fs::remove_all(traces.data_dir, error);
    // Stops before the desktop traces and the autostart entry are touched; what was already
    // deleted inside the folder stays deleted.
    if (error) return removal_error(traces.data_dir, error);
    report.removed.push_back(traces.data_dir.string());
  }
  for (const DesktopTrace& trace : traces.desktop) {
    const Result<bool> there = trace.there();
    // Skipped only on a definite no; an error from there() still leads to remove().
    if (there.ok() && !*there) continue;
    if (const Status removed = trace.remove(); !removed.ok()) {
      report.failures.push_back("couldn't remove " + trace.name + ": " + removed.message());
      continue;
    }
    report.removed.push_back(trace.name);
  }
  if (present(traces.autostart_entry)) {
    std::error_code error;
    fs::remove(traces.autostart_entry, error);
    if (error) return removal_error(traces.autostart_entry, error);
    report.removed.push_back(traces.autostart_entry.string());
  }
  return report;
}

}  // namespace pelta::app
