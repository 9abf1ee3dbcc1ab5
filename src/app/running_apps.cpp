// Listing the applications that show windows.
#include "app/running_apps.h"

#include <algorithm>

#include "db/unicode.h"
#include "platform/desktop.h"
#include "processes/process_names.h"

namespace pelta::app {

void to_json(nlohmann::json& out, const RunningAppRecord& app) {
  out = nlohmann::json{{"exeName", app.exe_name}, {"path", app.path}, {"title", app.title}};
}

Result<std::vector<RunningAppRecord>> list_running_apps(AppContext& ctx) {
  platform::Desktop& desktop = ctx.platform.desktop;
  const platform::ProcessId own_pid = desktop.own_pid();
  std::vector<RunningAppRecord> apps;
  for (const platform::WindowInfo& window : desktop.top_level_windows()) {
    if (!window.visible || window.tool_window || window.title.empty()) continue;
    if (window.pid == 0 || window.pid == own_pid) continue;
    const capture::AppIdentity identity{desktop.process_image_path(window.pid),
                                        desktop.process_app_id(window.pid)};
    // A sandboxed app is named by its application id, which is also what
    // excludes it; its image path (inside the sandbox) may be unreadable.
    std::optional<std::string> path = identity.source();
    if (!path || !db::is_valid_utf8(*path)) continue;
    std::string exe_name = capture::app_list_name(identity);
    const bool known = std::any_of(apps.begin(), apps.end(), [&](const RunningAppRecord& app) {
      return app.exe_name == exe_name;
    });
    if (known) continue;  // the window nearer the top already named it
    apps.push_back({std::move(exe_name), *path, window.title});
  }
  std::sort(apps.begin(), apps.end(), [](const RunningAppRecord& a, const RunningAppRecord& b) {
    return a.exe_name < b.exe_name;
  });
  return apps;
}

}  // namespace pelta::app
