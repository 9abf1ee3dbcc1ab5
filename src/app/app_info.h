// The "app_info" command: version, data folder and whether the in-app
// updater applies.
//
// Threading: callable from any thread; reads only fixed data.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "state/context.h"

namespace pelta::app {

struct AppInfo {
  std::string version;
  std::string data_dir;  // folder of the database; "" when not showable as text
  // True exactly when this program runs an updater: an updatable installation
  // (not packaged) of a build with an update endpoint and key.
  bool updates_supported = false;
  std::string platform;  // the operating system's name ("Linux")
  bool operator==(const AppInfo&) const = default;
};

// JSON form: {"version", "dataDir", "updatesSupported", "platform"}, for
// either JSON type (the command answers are ordered_json).
template <typename BasicJson>
void to_json(BasicJson& out, const AppInfo& info) {
  out = BasicJson{{"version", info.version},
                  {"dataDir", info.data_dir},
                  {"updatesSupported", info.updates_supported},
                  {"platform", info.platform}};
}

// Never fails. A sandboxed install already sees its data folder at the path
// the user finds it under, so the folder is reported as it stands.
Result<AppInfo> app_info(AppContext& ctx);

}  // namespace pelta::app
