// The app info record.
#include "app/app_info.h"

#include "base/version.h"
#include "db/unicode.h"
#include "updates/update_state.h"

namespace pelta::app {

Result<AppInfo> app_info(AppContext& ctx) {
  AppInfo info;
  info.version = kVersion;
  std::string folder = ctx.state.db_path.parent_path().string();
  if (db::is_valid_utf8(folder)) info.data_dir = std::move(folder);
  info.updates_supported = ctx.updates != nullptr && ctx.updates->supported();
  info.platform = kPlatformName;
  info.desktop = ctx.platform.session.desktop;
  info.capabilities = ctx.platform.session.capabilities;
  return info;
}

}  // namespace pelta::app
