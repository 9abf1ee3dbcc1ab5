// The updater component: fetches the release manifest, and downloads,
// verifies, unpacks and installs a release, then starts the new program.
// It knows nothing of the application state; update_state.h drives it.
//
// Thread safety: check() and install() may run on any thread, one install
// at a time (the update state's flags guarantee that).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/http.h"
#include "updates/installation.h"
#include "updates/manifest.h"

namespace pelta::updates {

inline constexpr std::chrono::milliseconds kManifestTimeout = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kDownloadTimeout = std::chrono::seconds(60);
// Larger downloads are refused; an installed tree is a few MiB.
inline constexpr std::uint64_t kMaxDownloadBytes = 256ull * 1024 * 1024;
// Staging folders are made inside the installation (same file system, so
// renames work) under this prefix; leftovers of an interrupted install are
// removed before the next one.
inline constexpr std::string_view kStagingPrefix = ".pelta-update-";

struct UpdaterConfig {
  std::string endpoint;    // https:// address of the manifest
  std::string public_key;  // base64 text of the minisign public key file
  std::string running_version;
  std::string platform_key{kPlatformKey};
};

// Starts the new program in place of the running one (a test hook may
// only record the call). Returning means the old program goes on running.
using RestartHook = std::function<void(const std::filesystem::path& program)>;

class Updater {
 public:
  Updater(UpdaterConfig config, platform::Http& http, Installation installation,
          RestartHook restart);

  const Installation& installation() const { return installation_; }

  // Fetches and reads the manifest; returns the release the version rule
  // offers, or none. The error is the reason, for the log.
  Result<std::optional<Release>> check();

  // Downloads `release` into a private file in a staging folder, verifies
  // its signature with the configured key, unpacks it, swaps it into the
  // installation and calls the restart hook with the new program. On any
  // failure the installation is unchanged and the staging folder is gone.
  // `progress` gets the running byte count and the announced length.
  Status install(const Release& release, const platform::HttpProgress& progress);

 private:
  Status download_and_install(const Release& release, const platform::HttpProgress& progress,
                              const std::filesystem::path& staging);

  UpdaterConfig config_;
  platform::Http& http_;
  Installation installation_;
  RestartHook restart_;
};

// Replaces the running process with `program`, given `arguments` (argv[1…]).
// Returns only when that fails.
void exec_in_place(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace pelta::updates
