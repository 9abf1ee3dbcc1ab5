// Deciding whether this program can update itself.
#include "updates/program_updates.h"

#include "base/version.h"
#include "platform/autostart.h"

namespace pelta::updates {

std::unique_ptr<Updates> make_program_updates(platform::Platform& platform,
                                              const BuildUpdateSettings& settings,
                                              const std::filesystem::path& executable,
                                              RestartHook restart) {
  if (settings.endpoint.empty() || settings.public_key.empty() || kPlatformKey.empty() ||
      platform.autostart.is_packaged()) {
    return std::make_unique<Updates>(nullptr);
  }
  auto installation = find_installation(executable);
  if (!installation) return std::make_unique<Updates>(nullptr);
  UpdaterConfig config{settings.endpoint, settings.public_key, kVersion};
  auto updater = std::make_unique<Updater>(std::move(config), platform.http,
                                           std::move(*installation), std::move(restart));
  // An install cut short (or finished just before a restart) is dealt with
  // before anything else touches the installation.
  updater->recover();
  return std::make_unique<Updates>(std::move(updater));
}

}  // namespace pelta::updates
