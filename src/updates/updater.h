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
#include <vector>

#include "base/result.h"
#include "platform/http.h"
#include "updates/install_journal.h"
#include "updates/installation.h"
#include "updates/manifest.h"

namespace pelta::updates {

// No byte for this long stalls a request.
inline constexpr std::chrono::milliseconds kStallTimeout = std::chrono::seconds(30);
// The manifest must arrive whole within this time.
inline constexpr std::chrono::milliseconds kManifestDeadline = std::chrono::seconds(30);
// A download may take this long plus the time of its announced length at
// the slowest rate still worth waiting for, but never more than the ceiling
// (also the allowance when no length is announced).
inline constexpr std::chrono::milliseconds kDownloadDeadlineBase = std::chrono::seconds(60);
inline constexpr std::uint64_t kSlowestDownloadBytesPerSecond = 32 * 1024;
inline constexpr std::chrono::milliseconds kDownloadDeadlineCeiling = std::chrono::minutes(30);
// Larger downloads are refused; an installed tree is a few MiB.
inline constexpr std::uint64_t kMaxDownloadBytes = 256ull * 1024 * 1024;

// The download's deadline for an announced length, by the constants above.
std::chrono::milliseconds download_deadline(std::optional<std::uint64_t> announced);

struct UpdaterConfig {
  std::string endpoint;    // https:// address of the manifest
  std::string public_key;  // base64 text of the minisign public key file
  std::string running_version;
  std::string platform_key{kPlatformKey};
  // Total time allowed for the manifest and for a download (tests shorten them).
  platform::HttpDeadline manifest_deadline = [](std::optional<std::uint64_t>) {
    return kManifestDeadline;
  };
  platform::HttpDeadline download_deadline = updates::download_deadline;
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
  // offers (newer than the running version and than any version installed
  // before), or none. The error is the reason, for the log.
  Result<std::optional<Release>> check();

  // With the installation's lock held (another install fails at once):
  // recovers from an interrupted install, downloads `release` into memory,
  // verifies its signature with the configured key and that the signature's
  // trusted comment is "pelta <version> <platform>" of this release, unpacks
  // those same bytes into a staging folder, swaps them into the
  // installation under a journal, records the version and removes the
  // staging folder, then calls the restart hook with the new program. On
  // any failure before the swap completes the installation is unchanged.
  // `progress` gets the running byte count and the announced length.
  Status install(const Release& release, const platform::HttpProgress& progress);

  // Run at start: finishes or undoes an install that was cut short (unless
  // an install holds the lock right now). Answers a line for the log, or "".
  std::string recover();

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
