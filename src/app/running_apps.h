// The "list_running_apps" command: one record per application that shows a
// titled window, for the settings view's excluded-apps picker.
//
// Threading: callable from any thread; takes no AppState lock.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"
#include "state/context.h"

namespace pelta::app {

struct RunningAppRecord {
  std::string exe_name;  // file name of the process image, lower-cased (a
                         // sandboxed app's application id, lower-cased)
  std::string path;      // full path of the process image (else the app id)
  std::string title;     // title of the application's topmost qualifying window
  bool operator==(const RunningAppRecord&) const = default;
};

// JSON form: {"exeName", "path", "title"}.
void to_json(nlohmann::json& out, const RunningAppRecord& app);

// Walks the top-level windows in z-order and keeps those that are visible,
// not tool windows, titled and not this program's own; minimized windows
// count as visible. Each window's process image path names the application,
// or its application id for an app in a sandbox (a window with neither is
// left out); the first window of an application gives its title. Sorted by
// exeName in byte order. Never fails.
Result<std::vector<RunningAppRecord>> list_running_apps(AppContext& ctx);

}  // namespace pelta::app
