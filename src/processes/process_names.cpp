// Process image paths and executable names of windows.
#include "processes/process_names.h"

#include "db/unicode.h"
#include "rich/unicode_text.h"

namespace pelta::capture {

// Turns the facts reported about a window into an identity, and that into names that can be
// compared. Paths and application ids both pass through exe_name_from_path, which reduces them to
// a trimmed, lower-cased last component, so the app list and the exclusion check spell a name
// alike.
AppIdentity window_identity(const platform::WindowFacts& window) {
  if (window.pid == 0) return {};
  return {window.executable, window.app_id};
}

std::string app_list_name(const AppIdentity& app) {
  if (app.app_id) return exe_name_from_path(*app.app_id);
  if (app.path) return exe_name_from_path(*app.path);
  return {};
}

bool app_excluded(const std::vector<std::string>& excluded, const AppIdentity& app) {
  const std::string exe = app.path ? exe_name_from_path(*app.path) : std::string();
  const std::string id = app.app_id ? exe_name_from_path(*app.app_id) : std::string();
  for (const std::string& entry : excluded) {
    if (!exe.empty() && excluded_app_matches(entry, exe)) return true;
    // The entry is normalized like the id, so org.keepassxc.KeePassXC meets
    // org.keepassxc.keepassxc.
    if (!id.empty() && excluded_app_matches(exe_name_from_path(entry), id)) return true;
  }
  return false;
}

std::string exe_name_from_path(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Paths come from the backend already as UTF-8; repair anything else so
  // the Unicode helpers always see valid text.
  const std::string valid = rich::utf8_lossy(name);
  return db::fold_lower(db::trim_white_space(valid));
}

namespace {
constexpr std::string_view kExe = ".exe";
}  // namespace

bool excluded_app_matches(std::string_view excluded, std::string_view exe) {
  if (excluded == exe) return true;
  // An empty exe must stop here, or the entry ".exe" would pass the test below.
  if (exe.empty() || exe.ends_with(kExe)) return false;
  // The length test leaves no gap between the two parts: "keepassxc" needs 9 + 4 = 13 characters,
  // so "keepassxc-old.exe" does not match.
  return excluded.size() == exe.size() + kExe.size() && excluded.starts_with(exe) &&
         excluded.ends_with(kExe);
}

std::optional<std::string> window_app_name(const platform::WindowFacts& window) {
  // Binding to a member of the returned temporary keeps the whole temporary alive until the
  // function ends.
  const std::optional<std::string>& path = window_identity(window).path;
  if (!path) return std::nullopt;
  std::string name = exe_name_from_path(*path);
  if (name.size() >= kExe.size() &&
      name.compare(name.size() - kExe.size(), kExe.size(), kExe) == 0) {
    name.resize(name.size() - kExe.size());
  }
  return name;
}

}  // namespace pelta::capture
